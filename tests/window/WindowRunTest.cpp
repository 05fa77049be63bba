// The host's desktop window on a private X server: mouse input reaches the scripts as
// touches, the window shows what the pbuffer renders, closing it backs out, and without a
// display the run says what it needs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/gl/PngImage.h"
#include "window/WindowGame.h"

namespace {

using namespace zeltest;

// Prints every touch and the leaving the app sees, then says it is ready.
const char* const kTouchGame = R"(
local scene = engine.Scene:create()
engine.MainLoop:getInstance():runWithScene(scene)
engine.Touch:addListener(function(phase, id, x, y)
    print(string.format("[probe] touch %s %d %d %d", phase, id, x, y))
end)
engine.CustomEvents:addListener("APP_ENTER_BACKGROUND_EVENT", function()
    print("[probe] leaving")
    ON_LEAVING
end)
engine.CustomEvents:addListener("APP_BECOME_ACTIVE_EVENT", function()
    print("[probe] back")
end)
print("[probe] ready")
)";

std::string touchGame(const std::string& onLeaving) {
    std::string main = kTouchGame;
    main.replace(main.find("ON_LEAVING"), 10, onLeaving);
    return main;
}

// The host's canvas once the game showed its first frame; 0 when it never did.
Window shownCanvas(XServer& x, HostProcess& host, const TempDir& game) {
    if (host.waitFor("[host] first frame shown") == std::string::npos) {
        return 0;
    }
    const Window top = x.topLevel(windowTitle(game));
    return top == 0 ? 0 : x.innermost(top);
}

}  // namespace

// A click and a drag with the mouse's first button arrive as the touches of pointer 1, in
// design units from the bottom-left, through the same path as replayed touches; closing the
// window then sends the leaving pair and ends the run with status 0.
TEST(WindowRun, MouseIsPointerOneAndCloseBacksOut) {
    XServer x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start (./zel deps installs it)";
    TempDir game;
    TempDir writable;
    writeWindowGame(game, touchGame(""));
    HostProcess host("--window " + gameOptions(game, writable), "DISPLAY=" + x.displayName());
    const Window canvas = shownCanvas(x, host, game);
    ASSERT_NE(canvas, 0u) << host.text();
    ASSERT_NE(host.waitFor("[probe] ready"), std::string::npos) << host.text();

    const std::string w = " --window " + std::to_string(canvas) + " ";
    ASSERT_TRUE(xdotool(x, "mousemove" + w + "40 30 click 1 mousemove" + w +
                               "100 50 mousedown 1 mousemove" + w + "150 80 mousemove" + w +
                               "200 120 mouseup 1"));
    const size_t last = host.waitFor("[probe] touch ended 1 200 80");
    ASSERT_NE(last, std::string::npos) << host.text();
    const std::string out = host.text();
    const size_t click = positionOf(out, "[probe] touch began 1 40 170");
    const size_t clickEnd = positionOf(out, "[probe] touch ended 1 40 170");
    const size_t drag = positionOf(out, "[probe] touch began 1 100 150");
    const size_t moved = out.find("[probe] touch moved 1 ", drag);
    EXPECT_LT(click, clickEnd);
    EXPECT_LT(clickEnd, drag);
    EXPECT_LT(moved, last) << "no move between the drag's press and release\n" << out;
    EXPECT_EQ(out.find("touch began 3"), std::string::npos) << "another button touched";

    // A drag off the window's corner stays on its edge, as a finger leaving the screen.
    ASSERT_TRUE(
        xdotool(x, "mousemove" + w + "300 190 mousedown 1 mousemove" + w + "400 260 mouseup 1"));
    ASSERT_NE(host.waitFor("[probe] touch ended 1 319 1", last), std::string::npos) << host.text();

    x.close(x.topLevel(windowTitle(game)));
    EXPECT_EQ(host.wait(), 0) << host.text();
    const std::string end = host.text();
    positionOf(end, "[probe] leaving");
    positionOf(end, "[host] lifecycle events sent: 2 (resign active, enter background)");
    positionOf(end, "[host] exit status: 0 (the window was closed (back-out))");
}

// Focus going to another window is the phone's leaving (resign active, enter background);
// focus coming back with a click is its return (enter foreground, become active).
TEST(WindowRun, FocusLostAndGainedAreLeavingAndReturning) {
    XServer x;
    ASSERT_TRUE(x.ready());
    TempDir game;
    TempDir writable;
    writeWindowGame(game, touchGame(""));
    HostProcess host("--window " + gameOptions(game, writable), "DISPLAY=" + x.displayName());
    const Window canvas = shownCanvas(x, host, game);
    ASSERT_NE(canvas, 0u) << host.text();
    const std::string w = " --window " + std::to_string(canvas) + " ";
    // A click first: the window has asked for the focus once the script saw it.
    ASSERT_TRUE(xdotool(x, "mousemove" + w + "10 10 click 1"));
    size_t at = host.waitFor("[probe] touch ended 1 10 190");
    ASSERT_NE(at, std::string::npos) << host.text();

    x.focus(x.otherWindow());
    ASSERT_NE(at = host.waitFor("[probe] leaving", at), std::string::npos) << host.text();
    ASSERT_TRUE(xdotool(x, "mousemove" + w + "20 20 click 1"));
    ASSERT_NE(host.waitFor("[probe] back", at), std::string::npos) << host.text();
    x.close(x.topLevel(windowTitle(game)));
    EXPECT_EQ(host.wait(), 0);
    positionOf(host.text(),
               "[host] lifecycle events sent: 6 (resign active, enter background, enter "
               "foreground, become active, resign active, enter background)");
}

// A launch that draws into a window another host owns takes that host's events as lines on
// its standard input, into the same entries; lines that are no event are ignored, and the
// end of the input is the back-out.
TEST(WindowRun, EventLinesOfAWatchingHost) {
    XServer x;
    ASSERT_TRUE(x.ready());
    TempDir game;
    TempDir writable;
    writeWindowGame(game, touchGame(""));
    const Window owned = x.otherWindow(kWindowWidth, kWindowHeight);
    HostProcess host("--window-id " + std::to_string(owned) + " " + gameOptions(game, writable),
                     "DISPLAY=" + x.displayName());
    size_t at = host.waitFor("[probe] ready");
    ASSERT_NE(at, std::string::npos) << host.text();
    for (const char* line : {"touch 0 1 10 20", "bogus", "touch 2 1 nan 5", "touch 2 1 30",
                             "touch 7 1 5 5", "touch 2 1 x 5", "pause now", "touch 1 1 30 40"}) {
        ASSERT_TRUE(host.send(line)) << line;
    }
    ASSERT_NE(at = host.waitFor("[probe] touch ended 1 30 160", at), std::string::npos)
        << host.text();
    ASSERT_TRUE(host.send("pause"));
    ASSERT_NE(at = host.waitFor("[probe] leaving", at), std::string::npos) << host.text();
    ASSERT_TRUE(host.send("resume"));
    ASSERT_NE(host.waitFor("[probe] back", at), std::string::npos) << host.text();
    EXPECT_EQ(host.wait(), 0) << host.text();  // the input's end
    const std::string out = host.text();
    positionOf(out, "[probe] touch began 1 10 180");
    EXPECT_EQ(out.find("[probe] touch moved"), std::string::npos) << out;
    positionOf(out, "[host] mouse touches sent: 2");
    positionOf(out, "[host] exit status: 0 (the window was closed (back-out))");
}

// The back-out's status is 0 unless a script set one as the app left.
TEST(WindowRun, BackOutStatusIsTheScriptsQuitCode) {
    XServer x;
    ASSERT_TRUE(x.ready());
    TempDir game;
    TempDir writable;
    writeWindowGame(game, touchGame("engine.quit(3)"));
    HostProcess host("--window " + gameOptions(game, writable), "DISPLAY=" + x.displayName());
    ASSERT_NE(shownCanvas(x, host, game), 0u) << host.text();
    x.close(x.topLevel(windowTitle(game)));
    EXPECT_EQ(host.wait(), 3) << host.text();
    positionOf(host.text(), "[host] exit status: 3 (the window was closed (back-out))");
}

// The window shows exactly the pixels the headless pbuffer renders of the same scene (a
// sprite, a label and a clear colour), and --shots with --window still writes those frames.
TEST(WindowRun, WindowShowsThePbufferFrame) {
    XServer x;
    ASSERT_TRUE(x.ready());
    TempDir game;
    TempDir writable;
    TempDir pbufferShots;
    TempDir windowShots;
    const std::string badge = std::string(std::getenv("ZEL_SOURCE_DIR")) + "/game/res/badge.png";
    std::filesystem::create_directories(game.dir() + "res");
    std::filesystem::copy_file(badge, game.dir() + "res/badge.png");
    writeWindowGame(game, R"(
local scene = engine.Scene:create()
local sprite = engine.Sprite:create("badge.png")
sprite:setPosition(90, 100)
scene:addChild(sprite)
local label = engine.Label:create("pixels 123", 24)
label:setPosition(220, 60)
label:setColor(255, 220, 80)
scene:addChild(label)
engine.MainLoop:getInstance():runWithScene(scene)
local frames = 0
engine.Scheduler:schedule(function()
    frames = frames + 1
    if frames == 6 then print("[probe] still") end
end, 0)
)");
    const zeltest::HostRun pbuffer = runHost("--frames 8 --fixed-dt --shots " + pbufferShots.str() +
                                             " " + gameOptions(game, writable));
    ASSERT_EQ(pbuffer.status, 0) << pbuffer.output;
    engine::PngImage expected;
    ASSERT_TRUE(engine::PngImage::readFile(pbufferShots.dir() + "frame_000006.png", expected));

    HostProcess host("--window --shots " + windowShots.str() + " " + gameOptions(game, writable),
                     "DISPLAY=" + x.displayName());
    const Window canvas = shownCanvas(x, host, game);
    ASSERT_NE(canvas, 0u) << host.text();
    ASSERT_NE(host.waitFor("[probe] still"), std::string::npos) << host.text();
    // Channels of the window that differ from the pbuffer's frame; SIZE_MAX for another size.
    auto differing = [&](const std::vector<unsigned char>& shown, int width, int height) {
        if (width != expected.width || height != expected.height) {
            return SIZE_MAX;
        }
        size_t count = 0;
        for (size_t i = 0, p = 0; i < shown.size(); i += 3, p += 4) {
            for (size_t c = 0; c < 3; ++c) {
                count += shown[i + c] != expected.rgba[p + c] ? 1u : 0u;
            }
        }
        return count;
    };
    // Frames reach the server on EGL's own connection: wait until it shows one.
    int width = 0;
    int height = 0;
    std::vector<unsigned char> shown = x.rgb(canvas, &width, &height);
    const auto deadline = std::chrono::steady_clock::now() + HostProcess::kPatience;
    while (differing(shown, width, height) != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        shown = x.rgb(canvas, &width, &height);
    }
    x.close(x.topLevel(windowTitle(game)));
    EXPECT_EQ(host.wait(), 0) << host.text();

    ASSERT_EQ(width, expected.width);
    ASSERT_EQ(height, expected.height);
    bool drawn = false;
    for (size_t i = 0; i < shown.size(); ++i) {
        drawn = drawn || shown[i] != shown[i % 3];
    }
    EXPECT_TRUE(drawn) << "the window shows one colour only";
    EXPECT_EQ(differing(shown, width, height), 0u) << "channels that differ from the pbuffer's";

    engine::PngImage shot;
    ASSERT_TRUE(engine::PngImage::readFile(windowShots.dir() + "frame_000006.png", shot))
        << host.text();
    EXPECT_EQ(shot.rgba, expected.rgba) << "--shots with --window";
}

// Without a display the host starts a private Xvfb; without one to start it says so and
// exits with status 2.
TEST(WindowRun, WithoutDisplay) {
    struct Case {
        const char* environment;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"ZEL_XVFB=/nonexistent/Xvfb", 2,
         "zel-run: --window needs an X display: DISPLAY is not set and there is no Xvfb"},
        {"", 0, "[host] no DISPLAY: the window opens on a private Xvfb at :"},
    };
    TempDir game;
    TempDir writable;
    writeWindowGame(game, "engine.MainLoop:getInstance():runWithScene(engine.Scene:create())\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const zeltest::HostRun run = runHost("--window --frames 3 " + gameOptions(game, writable),
                                             std::string("env -u DISPLAY ") + c.environment);
        EXPECT_EQ(run.status, c.status) << run.output;
        positionOf(run.output, c.says);
    }
}
