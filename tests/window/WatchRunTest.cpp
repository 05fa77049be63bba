// --watch with a window: every save relaunches the game in the same window from a fresh
// script state, a launch that fails leaves its first error (file and line) in the output
// and the window open, and the next good save runs again.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "window/WindowGame.h"

namespace {

using namespace zeltest;

std::string versionGame(const std::string& version) {
    return "local scene = engine.Scene:create()\n"
           "engine.MainLoop:getInstance():runWithScene(scene)\n"
           "seen = (seen or 0) + 1\n"
           "print('[probe] version " +
           version + ", launches seen by this state: ' .. seen)\n";
}

}  // namespace

// Save after save: a new launch with its new output each time, in the window of the first.
TEST(WatchRun, SavesRelaunchInTheSameWindow) {
    XServer x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start (./zel deps installs it)";
    TempDir game;
    TempDir writable;
    writeWindowGame(game, versionGame("1"));
    HostProcess host("--window --watch " + gameOptions(game, writable),
                     "DISPLAY=" + x.displayName());
    size_t at = host.waitFor("[probe] version 1, launches seen by this state: 1");
    ASSERT_NE(at, std::string::npos) << host.text();
    ASSERT_NE(at = host.waitFor("[host] first frame shown", at), std::string::npos);
    const Window window = x.topLevel(windowTitle(game));
    ASSERT_NE(window, 0u);

    struct Save {
        const char* what;
        const char* file;
        std::string content;
        const char* expected;  // what the new launch prints
    };
    const Save saves[] = {
        {"a new version", "src/main.lua", versionGame("2"),
         "[probe] version 2, launches seen by this state: 1"},
        {"a script that does not compile", "src/main.lua", "print('unclosed'\n",
         "[watch] packing the scripts of "},
        {"an error at load", "src/main.lua", "local x = 1\nerror('no level file')\n",
         "[host] first error of this launch: main.lua:2: no level file"},
        {"an error in every frame", "src/main.lua",
         "engine.MainLoop:getInstance():runWithScene(engine.Scene:create())\n"
         "engine.Scheduler:schedule(function() error('frame ' .. 'boom') end, 0)\n",
         "[host] first error of this launch: main.lua:2: frame boom"},
        {"a fixed script", "src/main.lua", versionGame("3"),
         "[probe] version 3, launches seen by this state: 1"},
        {"a new frame size", "config.json",
         "{\"init_cfg\": {\"isLandscape\": true, \"width\": 400, \"height\": 300}}\n",
         "[probe] version 3, launches seen by this state: 1"},
    };
    for (const Save& save : saves) {
        SCOPED_TRACE(save.what);
        game.write(save.file, save.content);
        const size_t changed = host.waitFor(std::string(save.file) + " changed: relaunching", at);
        ASSERT_NE(changed, std::string::npos) << host.text().substr(at);
        const size_t seen = host.waitFor(save.expected, changed);
        ASSERT_NE(seen, std::string::npos) << host.text().substr(at);
        at = seen;
        EXPECT_EQ(x.topLevel(windowTitle(game)), window) << "a new window";
    }
    // The window's resize and the launch are separate clients' requests: wait for the size.
    const auto deadline = std::chrono::steady_clock::now() + HostProcess::kPatience;
    while (x.size(x.innermost(window)) != std::make_pair(400, 300) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(x.size(x.innermost(window)), std::make_pair(400, 300));
    positionOf(host.text(), "[watch] window: 320x200");
    const std::string out = host.text();
    positionOf(out, "pack-scripts: main.lua:2: ");  // the file and line of the compile error
    positionOf(out, "[host] first frame shown");
    EXPECT_NE(out.find("s after the save"), std::string::npos) << out;

    x.close(window);
    EXPECT_EQ(host.wait(), 0) << host.text();
    positionOf(host.text(), "[watch] the window was closed; exit status 0");
}

// Without a window the watch needs no display: a save relaunches the headless game.
TEST(WatchRun, SaveRelaunchesWithoutWindow) {
    TempDir game;
    TempDir writable;
    writeWindowGame(game, versionGame("1"));
    HostProcess host("--watch " + gameOptions(game, writable), "-u DISPLAY");
    size_t at = host.waitFor("[host] first frame run");
    ASSERT_NE(at, std::string::npos) << host.text();
    game.write("src/main.lua", versionGame("2"));
    at = host.waitFor("[probe] version 2, launches seen by this state: 1", at);
    ASSERT_NE(at, std::string::npos) << host.text();
    EXPECT_NE(host.waitFor("[host] first frame run", at), std::string::npos) << host.text();
}
