// The hot update end to end: the demo under the real Java host against the update server,
// as ./zel run starts them, and the host's network options as the scripts see them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "http/ServerProcess.h"
#include "http/UpdateRun.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

using zeltest::expectLine;
using zeltest::fileBytes;
using zeltest::HostRun;
using zeltest::runHost;
using zeltest::snapshot;

const std::string& kOptions = zeltest::kUpdateRunOptions;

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
// half-written, and the game plays on and ends normally. (A server too slow to wait for is
// UpdateTimeout's: that one takes the demo's real time limit.)
TEST(UpdateRun, FailedUpdatesLeaveThePreviousVersion) {
    // A download that can only end by the network going away: a file so large that the demo's
    // time limit for it (3 s + 1 s per 64 KiB) lies beyond the test's, served by a server that
    // holds back its second half until the client gives up.
    zeltest::TempDir bigUpdate;
    bigUpdate.write("lib/launcher.lib", std::string(16u << 20, 'z'));
    zeltest::ServerProcess holdingServer(
        {false, bigUpdate.str(), "2", "slow", ZEL_UPDATE_SIGNING_KEY_FILE});
    ASSERT_NE(holdingServer.port(), 0);
    const std::string holding = "127.0.0.1:" + std::to_string(holdingServer.port());

    // Without an update server of its own, the host passes ZEL_UPDATE_SERVER on.
    const std::string nowhere = "127.0.0.1:1";
    struct Case {
        const char* what;
        const char* options;
        std::string updateServer;
        const char* line;
    };
    const Case cases[] = {
        {"truncated body", "--update-fault truncated", nowhere,
         "lib/launcher.lib does not check out"},
        {"wrong MD5", "--update-fault wrong-md5", nowhere, "lib/launcher.lib does not check out"},
        {"dropped connection", "--update-fault drop", nowhere,
         "download of lib/launcher.lib failed (0: receive: "},
        {"HTTP 500", "--update-fault http500", nowhere,
         "download of lib/launcher.lib failed (500: "},
        {"unsigned manifest", "--update-fault unsigned", nowhere,
         "no signature for the manifest (404: the manifest is not signed); version 1 stays"},
        {"bad signature", "--update-fault bad-signature", nowhere,
         "the manifest's signature does not check out (the signature does not match the "
         "manifest under the game's update key); version 1 stays"},
        {"signed downgrade", "--update-fault downgrade", nowhere,
         "version 0 is older than version 1 and not signed as a rollback: refused"},
        {"signed older manifest replayed", "--update-fault replay", nowhere,
         "version 1 again with other files, not signed as a rollback: refused"},
        {"network lost mid-download", "--no-update-server --network-at 20:none", holding,
         "download of lib/launcher.lib failed (0: cancelled)"},
        {"offline from the start", "--network none", nowhere,
         "offline: no update check; version 1 stays"},
        {"server not reachable", "--no-update-server", nowhere,
         "the update server at 127.0.0.1:1 is not reachable; version 1 stays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zeltest::TempDir writable;
        zeltest::installEarlierUpdate(writable);
        const auto before = snapshot(writable.str());

        const HostRun run = runHost(std::string(c.options) + kOptions + writable.str(),
                                    "ZEL_UPDATE_SERVER=" + c.updateServer);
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
