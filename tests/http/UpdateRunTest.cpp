// The hot update end to end: the demo under the real Java host against the update server,
// as ./zel run starts them, and the host's network options as the scripts see them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/HostRun.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

using zeltest::HostRun;
using zeltest::runHost;

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Every file below `dir` with its bytes, but the demo's progress database, which each run
// writes on purpose.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).generic_string();
        if (name != "demo-progress.db") {
            files[name] = entry.is_regular_file() ? fileBytes(entry.path()) : "<dir>";
        }
    }
    return files;
}

void expectLine(const HostRun& run, const std::string& line) {
    EXPECT_NE(run.output.find(line), std::string::npos) << "missing: " << line << "\n"
                                                        << run.output;
}

const std::string kOptions = " --fixed-dt --strict --writable ";

// A first launch installs version 2 from the server, only after every file checked out; the
// next launch runs it and finds nothing new.
TEST(UpdateRun, FullUpdateThenRelaunchRunsTheNewVersion) {
    zeltest::TempDir writable;
    const HostRun first = runHost(kOptions + writable.str());
    EXPECT_EQ(first.status, 0) << first.output;
    expectLine(first, "[update] script version 1; note: packaged with the game (version 1)");
    expectLine(first, "[update] lib/launcher.lib: 100 % of ");
    expectLine(first, "[update] version 2 installed; the next launch runs it");
    EXPECT_EQ(fileBytes(writable.dir() + "upd/lib/launcher.lib"),
              fileBytes(std::string(ZEL_DEMO_UPDATE_DIR) + "/lib/launcher.lib"));
    const auto installed = snapshot(writable.str());
    EXPECT_EQ(installed.count("upd.staging"), 0u);
    EXPECT_EQ(installed.count("upd.ready"), 0u);

    const HostRun second = runHost(kOptions + writable.str());
    EXPECT_EQ(second.status, 0) << second.output;
    expectLine(second, "[update] script version 2; note: installed by the hot update (version 2)");
    expectLine(second, "[update] version 2 is up to date");
    EXPECT_EQ(snapshot(writable.str()), installed);
}

// Whatever goes wrong, the version installed before stays byte for byte, nothing is left
// half-written, and the game plays on and ends normally.
TEST(UpdateRun, FailedUpdatesLeaveThePreviousVersion) {
    struct Case {
        const char* what;
        const char* options;
        const char* line;
    };
    const Case cases[] = {
        {"slow server", "--update-fault slow", "download of lib/launcher.lib failed (0: timeout: "},
        {"truncated body", "--update-fault truncated", "lib/launcher.lib does not check out"},
        {"wrong MD5", "--update-fault wrong-md5", "lib/launcher.lib does not check out"},
        {"dropped connection", "--update-fault drop",
         "download of lib/launcher.lib failed (0: receive: "},
        {"HTTP 500", "--update-fault http500", "download of lib/launcher.lib failed (500: "},
        {"network lost mid-download", "--update-fault slow --network-at 20:none",
         "download of lib/launcher.lib failed (0: cancelled)"},
        {"offline from the start", "--network none", "offline: no update check; version 1 stays"},
        {"server not reachable", "--no-update-server",
         "the update server at 127.0.0.1:1 is not reachable; version 1 stays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier update installed: the packaged scripts again, with a note of its own.
        zeltest::TempDir writable;
        fs::create_directories(writable.dir() + "upd/lib");
        fs::copy_file(std::string(ZEL_DEMO_GAME_DIR) + "/lib/launcher.lib",
                      writable.dir() + "upd/lib/launcher.lib");
        writable.write("upd_res/update_note.txt", "an earlier update\n");
        const auto before = snapshot(writable.str());

        // Without an update server of its own, the host passes this address on.
        ::setenv("ZEL_UPDATE_SERVER", "127.0.0.1:1", 1);
        const HostRun run = runHost(std::string(c.options) + kOptions + writable.str());
        ::unsetenv("ZEL_UPDATE_SERVER");
        EXPECT_EQ(run.status, 0) << run.output;
        expectLine(run, "[update] script version 1; note: an earlier update");
        expectLine(run, c.line);
        expectLine(run, "[demo] done after");
        EXPECT_EQ(snapshot(writable.str()), before);
    }
}

// An update committed but not yet swapped in when the last run ended is put in place by the
// next launch, and the one after runs it.
TEST(UpdateRun, InterruptedInstallIsFinishedAtLaunch) {
    zeltest::TempDir writable;
    const std::string update = std::string(ZEL_DEMO_UPDATE_DIR) + "/lib/launcher.lib";
    fs::create_directories(writable.dir() + "upd.ready/upd/lib");
    fs::copy_file(update, writable.dir() + "upd.ready/upd/lib/launcher.lib");
    writable.write("upd.ready/upd_res/update_note.txt", "the interrupted update\n");
    writable.write("upd_res/update_note.txt", "the update before\n");
    const std::string options = "--no-update-server" + kOptions + writable.str();

    const HostRun first = runHost(options);
    EXPECT_EQ(first.status, 0) << first.output;
    expectLine(first, "[update] finished installing an interrupted update");
    expectLine(first, "[update] no update server");
    const auto files = snapshot(writable.str());
    EXPECT_EQ(files.count("upd.ready"), 0u);
    EXPECT_EQ(files.count("upd_res.old"), 0u);
    EXPECT_EQ(fileBytes(writable.dir() + "upd/lib/launcher.lib"), fileBytes(update));

    const HostRun second = runHost(options);
    EXPECT_EQ(second.status, 0) << second.output;
    expectLine(second, "[update] script version 2; note: the interrupted update");
}

// The status the scripts read follows --network and each --network-at switch from the
// frame it names; bad values stop the host with a message.
TEST(UpdateRun, NetworkOptionsReachTheScripts) {
    zeltest::TempDir game;
    game.write("src/main.lua", R"(
local frame = 0
engine.Scheduler:schedule(function()
    frame = frame + 1
    print(string.format("[status] %d %s", frame, engine.Network:getStatus()))
    if frame == 6 then engine.quit(0) end
end, 0)
)");
    zeltest::TempDir writable;
    const std::string common = " --no-server --no-update-server --fixed-dt --game " + game.str() +
                               " --writable " + writable.str();
    const HostRun run =
        runHost("--network mobile --network-at 3:none --network-at 5:wifi" + common);
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* line : {"[status] 1 mobile", "[status] 2 mobile", "[status] 3 none",
                             "[status] 4 none", "[status] 5 wifi", "[status] 6 wifi"}) {
        expectLine(run, line);
    }
    expectLine(run, "[host] network: none from frame 3");

    const HostRun machine = runHost(common);
    EXPECT_EQ(machine.status, 0) << machine.output;
    expectLine(machine, "[status] 1 ");

    for (const char* bad : {"--network offline", "--network-at 3", "--network-at 0:wifi"}) {
        SCOPED_TRACE(bad);
        const HostRun refused = runHost(std::string(bad) + common);
        EXPECT_EQ(refused.status, 2) << refused.output;
        expectLine(refused, "zel-run: --network");
    }
}

}  // namespace
