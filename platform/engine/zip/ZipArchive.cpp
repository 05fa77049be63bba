// Reading zip archives from files and memory, every entry bounded by the zip limits.
#include "engine/zip/ZipArchive.h"

#include <zip.h>

#include <cstring>
#include <unordered_set>

#include "engine/core/Log.h"
#include "engine/zip/ZipInflate.h"
#include "zel/build_settings.h"

namespace engine {

// Opens zip archives through libzip and reads their entries under a bound per entry and one per
// archive. Opening from a file or from memory ends in admit(), which either refuses a repeated
// name or hands the handle and its backing bytes to a new ZipArchive. Reads by name are turned
// into an index and end in readEntryInto(), which checks the declared size before it allocates.
// The running count of bytes read lives in the object, so reading an entry twice counts it twice,
// even though the read methods are const.
ZipLimits ZipLimits::defaults() {
    return ZipLimits{ZEL_ZIP_MAX_ENTRY_BYTES, ZEL_ZIP_MAX_ARCHIVE_BYTES};
}

namespace zipdetail {

std::optional<uint64_t> declaredSize(zip* handle, zip_uint64_t index) {
    zip_stat_t stat;
    // libzip flags the fields it filled in; without ZIP_STAT_SIZE, stat.size has no meaning.
    if (zip_stat_index(handle, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        return std::nullopt;
    }
    return stat.size;
}

bool fits(const char* name, uint64_t size, uint64_t limit, const char* which) {
    if (size <= limit) {
        return true;
    }
    log("zip entry %s: %llu bytes would pass the %s limit of %llu", name,
        static_cast<unsigned long long>(size), which, static_cast<unsigned long long>(limit));
    return false;
}

bool inflateEntry(zip* handle, zip_uint64_t index, uint64_t declared, const Sink& sink) {
    zip_file_t* file = zip_fopen_index(handle, index, 0);
    if (file == nullptr) {
        return false;
    }
    unsigned char chunk[64 * 1024];
    uint64_t total = 0;
    bool ok = true;
    zip_int64_t got = 0;
    while (ok && (got = zip_fread(file, chunk, sizeof chunk)) > 0) {
        total += static_cast<uint64_t>(got);
        // The count is tested before the sink runs, so the piece that crosses the declared size is
        // not delivered. With 100000 declared, a first piece of 65536 leaves room for 34464 more.
        ok = total <= declared && sink(chunk, static_cast<size_t>(got));
    }
    // A negative result is a read or CRC error; 0 is the regular end, which must fall exactly on
    // the declared size.
    ok = ok && got == 0 && total == declared;
    zip_fclose(file);
    return ok;
}

}  // namespace zipdetail

bool ZipLimits::admits(const char* name, uint64_t size, uint64_t readSoFar) const {
    // A refusal by the first test skips the second, so one line is logged. With limits of 80 and
    // 100, an entry of 70 after 50 bytes passes the first and fails the second, which logs the sum
    // 120.
    return zipdetail::fits(name, size, entryBytes, "entry") &&
           zipdetail::fits(name, readSoFar + size, archiveBytes, "archive");
}

ZipArchive::ZipArchive(zip* opened, std::vector<unsigned char> store)
    : handle(opened), bytes(std::move(store)), limits(ZipLimits::defaults()) {}

ZipArchive::~ZipArchive() {
    // Runs before the members are destroyed, so the bytes an in-memory source points into still
    // exist here.
    zip_discard(handle);
}

namespace {

// The null pointer converts to an empty unique_ptr, so callers can fill the reason and return in
// one statement.
std::nullptr_t refuse(std::string* refusal, std::string reason) {
    if (refusal != nullptr) {
        *refusal = std::move(reason);
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<ZipArchive> ZipArchive::admit(zip* opened, std::vector<unsigned char> store,
                                              const std::string& what, std::string* refusal) {
    std::unordered_set<std::string> seen;
    const zip_int64_t count = zip_get_num_entries(opened, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(opened, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name != nullptr && !seen.insert(name).second) {
            log("zip archive %s: entry %s appears twice; refused", what.c_str(), name);
            // Built before the discard, because name points into memory the handle owns.
            std::string reason = std::string("entry ") + name + " appears twice";
            zip_discard(opened);
            return refuse(refusal, std::move(reason));
        }
    }
    return std::unique_ptr<ZipArchive>(new ZipArchive(opened, std::move(store)));
}

std::unique_ptr<ZipArchive> ZipArchive::openFile(const std::string& path, std::string* refusal) {
    int error = 0;
    zip* handle = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (handle == nullptr) {
        return refuse(refusal, "not a zip archive");
    }
    return admit(handle, {}, path, refusal);
}

std::unique_ptr<ZipArchive> ZipArchive::openMemory(std::vector<unsigned char> bytes,
                                                   std::string* refusal) {
    // Taken before the call: the vector may be moved into the parameter before a bytes.size() in
    // the same argument list is evaluated.
    const size_t size = bytes.size();
    return openMemory(std::move(bytes), 0, size, refusal);
}

std::unique_ptr<ZipArchive> ZipArchive::openMemory(std::vector<unsigned char> bytes, size_t offset,
                                                   size_t size, std::string* refusal) {
    // Subtracting instead of adding keeps offset + size from overflowing, and the offset test
    // before it keeps the subtraction from wrapping. For 100 bytes, offset 90 and size 20 fail, as
    // 20 > 10.
    if (size == 0 || offset > bytes.size() || size > bytes.size() - offset) {
        return refuse(refusal, "not a zip archive");
    }
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which stays the vector's.
    zip_source_t* source = zip_source_buffer_create(bytes.data() + offset, size, 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        return refuse(refusal, "not a zip archive");
    }
    zip* handle = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (handle == nullptr) {
        // A failed open leaves the source with the caller.
        zip_source_free(source);
        return refuse(refusal, "not a zip archive");
    }
    // The source points into the vector's heap block, which moving the vector keeps; the
    // archive owns the source from here on.
    return admit(handle, std::move(bytes), "in memory", refusal);
}

std::unique_ptr<ZipArchive> ZipArchive::openMemory(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    return openMemory(std::vector<unsigned char>(bytes, bytes + size));
}

std::vector<std::string> ZipArchive::entryNames() const {
    std::vector<std::string> names;
    zip_int64_t count = zip_get_num_entries(handle, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(handle, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        // A nameless entry still takes a place, so positions here match the indexes
        // readEntryInto() takes.
        names.emplace_back(name != nullptr ? name : "");
    }
    return names;
}

bool ZipArchive::hasEntry(const std::string& name) const {
    return zip_name_locate(handle, name.c_str(), ZIP_FL_ENC_RAW) >= 0;
}

std::optional<std::vector<unsigned char>> ZipArchive::readEntry(const std::string& name) const {
    zip_int64_t index = zip_name_locate(handle, name.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) {
        return std::nullopt;
    }
    return readIndex(static_cast<unsigned long long>(index));
}

bool ZipArchive::readEntryInto(size_t index, std::vector<unsigned char>& into) const {
    const std::optional<uint64_t> declared = zipdetail::declaredSize(handle, index);
    const char* name = zip_get_name(handle, index, ZIP_FL_ENC_RAW);
    name = name != nullptr ? name : "?";
    // Checked before anything is allocated; the read below then holds the entry to its word.
    if (!declared || !limits.admits(name, *declared, inflated)) {
        return false;
    }
    zip_file_t* file = zip_fopen_index(handle, index, 0);
    if (file == nullptr) {
        return false;
    }
    // Straight into the caller's storage, which a loader reuses from entry to entry.
    into.resize(static_cast<size_t>(*declared));
    size_t total = 0;
    zip_int64_t got = 0;
    while (total < into.size() &&
           (got = zip_fread(file, into.data() + total, into.size() - total)) > 0) {
        total += static_cast<size_t>(got);
    }
    // One byte more must find the end: an entry that inflates past its header is refused.
    unsigned char probe = 0;
    // An empty entry skips the loop with got still 0 and is judged by the probe alone. The probe
    // also brings libzip to the end of the data, where a CRC mismatch shows as -1 instead of 0.
    const bool ok = got >= 0 && total == into.size() && zip_fread(file, &probe, 1) == 0;
    zip_fclose(file);
    if (!ok) {
        into.clear();
        return false;
    }
    // Only complete reads count towards the archive limit.
    inflated += total;
    return true;
}

std::optional<std::vector<unsigned char>> ZipArchive::readIndex(unsigned long long index) const {
    std::vector<unsigned char> entry;
    if (!readEntryInto(static_cast<size_t>(index), entry)) {
        return std::nullopt;
    }
    return entry;
}

}  // namespace engine
