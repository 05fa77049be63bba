// A per-process scratch directory for targets whose code under test reads files.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zeltest {

/// A directory of this process's own below $TMPDIR (or /tmp), made on first use and removed
/// at exit.
inline const std::string& ScratchDir() {
    // Never destroyed: the exit handler below runs after static destructors.
    static const std::string* dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        auto* made = new std::string(std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                                     "/zel-fuzz-XXXXXX");
        if (mkdtemp(&(*made)[0]) == nullptr)
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchDir(), ignored);
        });
        return made;
    }();
    return *dir;
}

/// Writes the bytes to `path` (replacing it); aborts when the disk refuses.
inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        std::abort();
}

}  // namespace zeltest
