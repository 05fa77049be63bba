// Runs the bundled demo game under the real Java host, as ./zel run does.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/HostRun.h"
#include "engine/gl/PngImage.h"
#include "support/TempDir.h"

namespace {

using zeltest::expectInOrder;
using zeltest::HostRun;
using zeltest::positionOf;
using zeltest::runHost;

// The demo launches from its sealed archive, sees the lifecycle events and its video view's
// events in order, reacts to a replayed tap and ends itself with code 0; the captured frame
// shows its badges.
TEST(DemoRun, LaunchLifecycleAndPicture) {
    zeltest::TempDir shots;
    zeltest::TempDir writable;
    const HostRun run =
        runHost("--no-server --fixed-dt --background-at 10 --foreground-at 20 --shots " +
                shots.str() + " --shot-every 60 --writable " + writable.str() + " --strict" +
                " --input " + std::getenv("ZEL_SOURCE_DIR") + "/game/input/taps.txt");
    EXPECT_EQ(run.status, 0) << run.output;
    positionOf(run.output, "[launch] _DEBUG_MODE = 0");
    positionOf(run.output, "[launch] view 'zel demo', frame 960x540 px");
    expectInOrder(
        run.output,
        {"[lifecycle] APP_RESIGN_ACTIVE_EVENT", "[lifecycle] APP_ENTER_BACKGROUND_EVENT",
         "[lifecycle] APP_ENTER_FOREGROUND_EVENT", "[lifecycle] APP_BECOME_ACTIVE_EVENT"});
    // The video view's events come back from the host's player in the order they happened.
    expectInOrder(run.output,
                  {"[video] view 1 playing at 0 ms", "[video] view 1 chat danmaku: first!",
                   "[video] view 1 completed at 10000 ms", "[video] view 1 stopped at 0 ms",
                   "[video] view 1 error at 0 ms"});
    positionOf(run.output, "[demo] done after");
    // The replayed tap reaches the status labels' listener.
    positionOf(run.output, "[hud] labels on a 960x540 window");
    positionOf(run.output, "[hud] tap 0 at (480, 270): score 10");

    // Shots are named by the engine's frame: it ran none of host frames 10 to 19.
    positionOf(run.output, " by the engine (it runs none in the background)");
    engine::PngImage picture;
    std::string error;
    ASSERT_TRUE(engine::PngImage::readFile(shots.dir() + "frame_000050.png", picture, &error))
        << error << "\n"
        << run.output;
    ASSERT_EQ(picture.width, 960);
    ASSERT_EQ(picture.height, 540);
    size_t orange = 0;
    size_t black = 0;
    for (size_t i = 0; i + 3 < picture.rgba.size(); i += 4) {
        const unsigned char r = picture.rgba[i], g = picture.rgba[i + 1], b = picture.rgba[i + 2];
        if (r > 200 && g > 100 && g < 180 && b < 80) {
            ++orange;
        } else if (r < 10 && g < 10 && b < 10) {
            ++black;
        }
    }
    // Five badges of 64 px scaled 1.25 to 2.25 cover a few percent of the frame.
    EXPECT_GT(orange, 960u * 540u / 50u);
    EXPECT_GT(black, 960u * 540u / 2u);
}

// With the reference server the demo connects, pings, has a protocol-buffer message echoed and
// stops; converts Chinese to GBK and back; then plays its single-player turns in order.
TEST(DemoRun, NetworkTextAndSinglePlayer) {
    zeltest::TempDir writable;
    const HostRun run = runHost("--fixed-dt --strict --writable " + writable.str());
    EXPECT_EQ(run.status, 0) << run.output;
    positionOf(run.output, "[text] '中文' in UTF-8 is e4b8ade69687, in GBK d6d0cec4");
    positionOf(run.output, "[text] GBK back to UTF-8: '中文'");
    expectInOrder(run.output, {"[net] connected to 127.0.0.1:", "[net] pong 3: 'ping 3' (18 bytes)",
                               "[net] greeting echoed: player=demo turn=3 items=sword,中文",
                               "[net] stopped; connected: false",
                               "[single] turn 1: answer of type 2001, 21 bytes, 'hello'",
                               // answered from inside the request
                               "[single] hello sent: true, answers so far: 1",
                               "[single] turn 3: answer of type 2002, 20 bytes, 'g1f3'"});
    positionOf(run.output, "[single] game stopped: true");
}

// With --size the host makes the view itself, as on the phone, and the launch keeps it.
TEST(DemoRun, HostMadeView) {
    zeltest::TempDir writable;
    const HostRun run =
        runHost("--no-server --fixed-dt --frames 3 --size 640x360 --writable " + writable.str());
    EXPECT_EQ(run.status, 0) << run.output;
    positionOf(run.output, "[launch] view 'Android app', frame 640x360 px");
}

}  // namespace

namespace {

// A game folder of plain scripts runs as it is: the host packs them into a staged copy and
// leaves the folder untouched.
TEST(DemoRun, PlainScriptsArePackedForTheRun) {
    zeltest::TempDir game;
    zeltest::TempDir writable;
    game.write("src/main.lua",
               "require 'helper'\nprint('plain ' .. helper_value)\nengine.quit(5)\n");
    game.write("src/helper.lua", "helper_value = 'scripts ran'\n");
    const HostRun run =
        runHost("--no-server --game " + game.str() + " --writable " + writable.str());
    EXPECT_EQ(run.status, 5) << run.output;
    positionOf(run.output, "plain scripts ran");
    EXPECT_FALSE(std::ifstream(game.dir() + "lib/launcher.lib").good());
}

}  // namespace

namespace {

// The progress store meets a disk that refuses it (every write "disk full", a name it cannot
// open, a read-only folder): the demo says what failed and still ends itself with code 0.
TEST(DemoRun, ProgressStoreFailuresDoNotStopTheDemo) {
    struct Case {
        const char* what;
        void (*prepare)(const std::string& writable);
        bool failsAsRoot;  // root writes into read-only folders all the same
    };
    const Case cases[] = {
        {"full disk",
         [](const std::string& dir) {
             std::filesystem::create_symlink("/dev/full", dir + "demo-progress.db");
         },
         true},
        {"cannot open",
         [](const std::string& dir) {
             std::filesystem::create_directory(dir + "demo-progress.db");
         },
         true},
        {"read-only folder", [](const std::string& dir) { ::chmod(dir.c_str(), 0555); }, false},
    };
    for (const Case& c : cases) {
        zeltest::TempDir writable;
        c.prepare(writable.dir());
        const HostRun run =
            runHost("--no-server --fixed-dt --strict --frames 3000 --writable " + writable.str());
        ::chmod(writable.str().c_str(), 0755);
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.output;
        positionOf(run.output, "[demo] done after");
        if (c.failsAsRoot || ::geteuid() != 0) {
            positionOf(run.output, "[progress] ");
            EXPECT_NE(run.output.find(" failed for "), std::string::npos) << c.what << "\n"
                                                                          << run.output;
        }
    }
}

}  // namespace
