#pragma once

// What the hot-update runs share: the writable directory's files before and after a run, and
// an earlier update to keep.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/HostRun.h"
#include "support/TempDir.h"

namespace zeltest {

/// The whole content of a file; empty when it cannot be read.
inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

/// Every file below `dir` with its bytes, but the demo's progress database, which each run
/// writes on purpose.
inline std::map<std::string, std::string> snapshot(const std::string& dir) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).generic_string();
        if (name != "demo-progress.db") {
            files[name] = entry.is_regular_file() ? fileBytes(entry.path()) : "<dir>";
        }
    }
    return files;
}

/// A failure naming `line` and the output when the run did not print it.
inline void expectLine(const HostRun& run, const std::string& line) {
    EXPECT_NE(run.output.find(line), std::string::npos) << "missing: " << line << "\n"
                                                        << run.output;
}

/// The host options every update run uses, before the writable directory.
inline const std::string kUpdateRunOptions = " --fixed-dt --strict --writable ";

/// Puts an earlier update into `writable`: the packaged scripts again, with a note of its own
/// ("an earlier update").
inline void installEarlierUpdate(const TempDir& writable) {
    namespace fs = std::filesystem;
    fs::create_directories(writable.dir() + "upd/lib");
    fs::copy_file(std::string(ZEL_DEMO_GAME_DIR) + "/lib/launcher.lib",
                  writable.dir() + "upd/lib/launcher.lib");
    writable.write("upd_res/update_note.txt", "an earlier update\n");
}

}  // namespace zeltest
