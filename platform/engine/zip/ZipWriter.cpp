// Builds zip archives in memory with fixed entry times.
#include "engine/zip/ZipWriter.h"

#include <sys/stat.h>
#include <zip.h>

#include <cstdio>
#include <ctime>

namespace engine {
namespace {

// A fixed entry time (2000-01-01) makes the same inputs give the same archive bytes.
constexpr time_t kFixedTime = 946684800;

}  // namespace

void ZipWriter::addFile(const std::string& name, std::vector<unsigned char> bytes) {
    entries.push_back({name, std::move(bytes), false});
}

// A link entry stores its target path as its content; the mode that finish() sets is what marks it
// as a link.
void ZipWriter::addSymlink(const std::string& name, const std::string& target) {
    entries.push_back({name, std::vector<unsigned char>(target.begin(), target.end()), true});
}

std::optional<std::vector<unsigned char>> ZipWriter::finish() const {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* sink = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (sink == nullptr) {
        zip_error_fini(&error);
        return std::nullopt;
    }
    // There are now two references: the archive takes one over and this function keeps the other
    // to read the result. That is why a failed open has to free twice.
    zip_source_keep(sink);  // survives zip_close, which writes the archive into it
    zip* archive = zip_open_from_source(sink, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (archive == nullptr) {
        zip_source_free(sink);
        zip_source_free(sink);
        return std::nullopt;
    }
    bool ok = true;
    for (const Entry& entry : entries) {
        // The final 0 leaves the buffer owned by the entry. libzip reads it only during
        // zip_close(), so entries must not change before then.
        zip_source_t* data = zip_source_buffer(
            archive, entry.bytes.empty() ? nullptr : entry.bytes.data(), entry.bytes.size(), 0);
        zip_int64_t index = data == nullptr
                                ? -1
                                : zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        // On success the archive owns data; it is freed here only because the add failed. A name
        // that was already added fails too, since no overwrite flag is given.
        if (index < 0) {
            zip_source_free(data);
            ok = false;
            break;
        }
        auto at = static_cast<zip_uint64_t>(index);
        zip_file_set_mtime(archive, at, kFixedTime, 0);
        if (entry.symlink) {
            zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t{S_IFLNK | 0777} << 16);
        } else {
            zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t{S_IFREG | 0644} << 16);
        }
    }
    // A failed zip_close() leaves the archive open, so both cases need zip_discard(), which also
    // drops the archive's reference to the sink.
    if (!ok || zip_close(archive) != 0) {
        zip_discard(archive);
        zip_source_free(sink);
        return std::nullopt;
    }
    std::optional<std::vector<unsigned char>> bytes;
    if (zip_source_open(sink) == 0) {
        // Seeking to the end and asking for the position gives the length. A short read leaves
        // bytes empty, so a partial archive is never returned.
        zip_source_seek(sink, 0, SEEK_END);
        zip_int64_t size = zip_source_tell(sink);
        zip_source_seek(sink, 0, SEEK_SET);
        if (size >= 0) {
            std::vector<unsigned char> out(static_cast<size_t>(size));
            if (size == 0 || zip_source_read(sink, out.data(), out.size()) == size) {
                bytes = std::move(out);
            }
        }
        zip_source_close(sink);
    }
    zip_source_free(sink);
    return bytes;
}

}  // namespace engine
