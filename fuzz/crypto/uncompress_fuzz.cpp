// uncompressDir on arbitrary archive bytes, into a folder that already holds a symbolic link
// to a sibling folder: nothing may land outside the destination, through ".." or a link, and
// no link may come out of the archive.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "crypto/HelperFunc.h"
#include "engine/core/Log.h"
#include "support/Scratch.h"

using zelframe::HelperFunc;

namespace fs = std::filesystem;

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "escape check failed: %s\n", what);
        std::abort();
    }
}

// Only the names the harness made may exist beside the destination.
void CheckOutside(const fs::path& root) {
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        Check(name == "dest" || name == "outside" || name == "input.zip", "new file beside dest");
    }
    Check(fs::is_empty(root / "outside"), "file written through the planted link");
}

// Inside: plain files and folders only, besides the planted link, which must be unchanged.
void CheckInside(const fs::path& dest) {
    for (auto it = fs::recursive_directory_iterator(dest); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::file_status st = it->symlink_status();
        if (it->path() == dest / "link") {
            Check(fs::is_symlink(st) && fs::read_symlink(it->path()) == "../outside",
                  "planted link changed");
            continue;
        }
        Check(fs::is_regular_file(st) || fs::is_directory(st), "link or device unpacked");
    }
}

void ResetDest(const fs::path& root) {
    fs::remove_all(root / "dest");
    fs::create_directories(root / "dest");
    fs::create_directory_symlink("../outside", root / "dest" / "link");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogSink([](const std::string&) {});
    fs::create_directories(fs::path(zeltest::ScratchDir()) / "outside");
    return 0;
}

// A refusal may come after some entries are out (a damaged entry met late); the checks hold
// whatever the result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path root = zeltest::ScratchDir();
    ResetDest(root);
    const std::string archive = (root / "input.zip").string();
    zeltest::WriteFile(archive, data, size);
    HelperFunc::uncompressDir(archive.c_str(), (root / "dest").c_str());
    CheckOutside(root);
    CheckInside(root / "dest");
    return 0;
}
