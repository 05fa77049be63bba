#include "engine/zip/ZipArchive.h"

#include <zip.h>

#include <cstring>

namespace engine {

ZipArchive::ZipArchive(zip* handle, std::vector<unsigned char> bytes)
    : handle_(handle), bytes_(std::move(bytes)) {}

ZipArchive::~ZipArchive() {
    zip_discard(handle_);
}

std::unique_ptr<ZipArchive> ZipArchive::openFile(const std::string& path) {
    int error = 0;
    zip* handle = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (handle == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<ZipArchive>(new ZipArchive(handle, {}));
}

std::unique_ptr<ZipArchive> ZipArchive::openMemory(std::vector<unsigned char> bytes) {
    const size_t size = bytes.size();
    return openMemory(std::move(bytes), 0, size);
}

std::unique_ptr<ZipArchive> ZipArchive::openMemory(std::vector<unsigned char> bytes,
                                                   size_t offset, size_t size) {
    if (size == 0 || offset > bytes.size() || size > bytes.size() - offset) {
        return nullptr;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data() + offset, size, 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        return nullptr;
    }
    zip* handle = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (handle == nullptr) {
        zip_source_free(source);
        return nullptr;
    }
    // The source points into the vector's heap block, which moving the vector keeps.
    return std::unique_ptr<ZipArchive>(new ZipArchive(handle, std::move(bytes)));
}

std::unique_ptr<ZipArchive> ZipArchive::openMemory(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    return openMemory(std::vector<unsigned char>(bytes, bytes + size));
}

std::vector<std::string> ZipArchive::entryNames() const {
    std::vector<std::string> names;
    zip_int64_t count = zip_get_num_entries(handle_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(handle_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        names.emplace_back(name != nullptr ? name : "");
    }
    return names;
}

bool ZipArchive::hasEntry(const std::string& name) const {
    return zip_name_locate(handle_, name.c_str(), ZIP_FL_ENC_RAW) >= 0;
}

std::optional<std::vector<unsigned char>> ZipArchive::readEntry(const std::string& name) const {
    zip_int64_t index = zip_name_locate(handle_, name.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) {
        return std::nullopt;
    }
    return readIndex(static_cast<unsigned long long>(index));
}

bool ZipArchive::readEntryInto(size_t index, std::vector<unsigned char>& into) const {
    zip_stat_t stat;
    if (zip_stat_index(handle_, index, 0, &stat) != 0) {
        return false;
    }
    zip_file_t* file = zip_fopen_index(handle_, index, 0);
    if (file == nullptr) {
        return false;
    }
    // Straight into the caller's storage. The declared size is only a hint: never trust it
    // for one huge allocation, and read on past it until the entry ends.
    size_t want = 64 * 1024;
    if ((stat.valid & ZIP_STAT_SIZE) != 0) {
        want = static_cast<size_t>(stat.size < (64u << 20) ? stat.size : (64u << 20));
    }
    into.resize(want);
    size_t total = 0;
    zip_int64_t got = 0;
    for (;;) {
        if (total == into.size()) {
            unsigned char probe;
            got = zip_fread(file, &probe, 1);
            if (got <= 0) {
                break;
            }
            into.resize(into.size() * 2 + 1);
            into[total++] = probe;
        }
        got = zip_fread(file, into.data() + total, into.size() - total);
        if (got <= 0) {
            break;
        }
        total += static_cast<size_t>(got);
    }
    zip_fclose(file);
    into.resize(total);
    return got == 0;
}

std::optional<std::vector<unsigned char>> ZipArchive::readIndex(unsigned long long index) const {
    std::vector<unsigned char> bytes;
    if (!readEntryInto(static_cast<size_t>(index), bytes)) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace engine
