// The one-pass zip directory reader against libzip on arbitrary bytes: whatever it reads,
// libzip opens with the same names in the same order, and every entry extracts to libzip's
// bytes or, exactly when libzip refuses it, to nothing. The script loader relies on this to
// fail and succeed as it did through libzip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/Log.h"
#include "engine/zip/ZipArchive.h"
#include "engine/zip/ZipDirectory.h"

namespace {

// Entries declaring more are left out: libzip and the reader would both allocate them.
constexpr uint64_t kLargestEntry = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogSink([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<engine::ZipDirectory> directory = engine::ZipDirectory::read(data, size);
    if (!directory) {
        return 0;
    }
    std::unique_ptr<engine::ZipArchive> archive = engine::ZipArchive::openMemory(data, size);
    if (!archive) {
        std::abort();  // read here, refused by libzip
    }
    const std::vector<std::string> names = archive->entryNames();
    if (names.size() != directory->entries().size()) {
        std::abort();
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const engine::ZipDirectory::Entry& entry = directory->entries()[i];
        if (entry.name != names[i]) {
            std::abort();
        }
        if (entry.size > kLargestEntry) {
            continue;
        }
        std::vector<unsigned char> ours(static_cast<size_t>(entry.size));
        const bool read = engine::ZipDirectory::extract(data, entry, ours.data());
        std::vector<unsigned char> theirs;
        const bool libzipRead = archive->readEntryInto(i, theirs);
        if (read != libzipRead || (read && ours != theirs)) {
            std::abort();
        }
        if (read && entry.method == 0 && !engine::ZipDirectory::storedIntact(data, entry)) {
            std::abort();
        }
    }
    return 0;
}
