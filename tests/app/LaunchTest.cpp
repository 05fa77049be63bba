// Tests of the launch sequence: settings, view, search paths and the script archive.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

#include "AppDelegate.h"
#include "ConfigParser.h"
#include "LaunchModules.h"
#include "ScriptPacker.h"
#include "engine/core/Log.h"
#include "engine/core/MainLoop.h"
#include "engine/core/RefCounted.h"
#include "engine/files/FileSearch.h"
#include "engine/gl/GlSurface.h"
#include "engine/script/EngineModules.h"
#include "engine/script/ScriptEngine.h"
#include "engine/zip/Md5.h"
#include "net/net_engine.h"
#include "support/TempDir.h"
#include "zel/build_settings.h"

using zelframe::addEntryScriptSearchPaths;
using zelframe::AppDelegate;
using zelframe::ConfigParser;
using zelframe::registerEngineModules;
using zelframe::registerExtensionModules;
using zelframe::registerNativeModules;

namespace {

using zeltest::TempDir;

// The scripts record what they saw in globals the test reads back.
const char* const kMainScript =
    "ran = 'main'\n"
    "seenDebug = _DEBUG_MODE\n"
    "helper = require('lib.helper').name\n";

// Packs `main` and a fixed helper module into lib/launcher.lib below `dir` and returns what
// write() gives, which one test uses as the archive's path. The helper is needed because
// kMainScript requires lib.helper, which maps to lib/helper.lua. If packing fails, the test is
// marked failed and an empty file is written.
std::string packScripts(const TempDir& dir, const std::string& main, bool seal,
                        const std::string& key = ZEL_SCRIPT_KEY) {
    TempDir source;
    source.write("main.lua", main);
    source.write("lib/helper.lua", "return {name = 'helper'}\n");
    ScriptPacker packer;
    packer.key = key;
    // The sign is cut to its first 16 bytes before hashing.
    packer.sign = engine::Md5::hex(std::string_view(ZEL_SCRIPT_SIGN, 16));
    packer.encryptEntries = seal;
    packer.signArchive = seal;
    std::string error;
    auto bytes = packer.pack(source.str(), error);
    // EXPECT rather than ASSERT, since this function returns a value; the next line therefore has
    // to cope with missing bytes.
    EXPECT_TRUE(bytes) << error;
    return dir.write("lib/launcher.lib", bytes ? std::string(bytes->begin(), bytes->end()) : "");
}

// Reads a global as text. Numbers are converted, so _DEBUG_MODE = 0 reads as "0"; an unset global
// gives "(nil)", which is how tests show that no script ran. The text is copied before the pop,
// after which Lua may free it.
std::string globalText(const char* name) {
    lua_State* L = engine::ScriptEngine::getInstance().getLuaState();
    lua_getglobal(L, name);
    const char* text = lua_tostring(L, -1);
    std::string value = text != nullptr ? text : "(nil)";
    lua_pop(L, 1);
    return value;
}

// The launch works on process-wide objects, so each test starts from and returns to a known state.
// Some tests also call SetUp and TearDown themselves for each case, so both must stand being run
// several times on one fixture; the two folders keep their contents between those calls.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::ScriptEngine::getInstance().reset();
        ConfigParser::purge();
        auto& files = engine::FileSearch::getInstance();
        files.reset();
        files.setResourceRoot(game.str());
        files.setSearchPaths({game.dir(), game.dir() + "src/"});
        files.setWritablePath(writable.str());
        // The script on disk is only a comment and sets no globals, so a value of `ran` can come
        // only from an archive.
        game.write("src/main.lua", "-- the entry script's location fixes the script paths\n");
        engine::MainLoop::getInstance().setGlSurface(nullptr);
    }
    void TearDown() override {
        engine::MainLoop& loop = engine::MainLoop::getInstance();
        // The fixture deletes whatever surface the loop holds, made by the launch or by the test.
        // Deleting null does nothing, and clearing the pointer right after keeps a second TearDown
        // from deleting the same surface again.
        delete loop.getGlSurface();
        loop.setGlSurface(nullptr);
        // A test's sink may refer to that test's local variables, so it must not stay installed.
        engine::setLogSink(nullptr);
        ConfigParser::purge();
        engine::FileSearch::getInstance().reset();
        // Closing the state frees what the modules keep in it.
        engine::ScriptEngine::destroyInstance();
    }

    TempDir game;
    TempDir writable;
};

// A sealed archive runs its main module; the launch sets the frame interval, makes the view
// from the launch configuration and gives scripts _DEBUG_MODE = 0 by default.
TEST_F(LaunchTest, SealedArchiveRunsWithTheLaunchSettings) {
    // The values are ones the checks below can recognise: they read back the name and the 320x200
    // frame from the view.
    game.write("config.json", R"({"init_cfg":{"name":"tested","width":320,"height":200}})");
    packScripts(game, kMainScript, true);
    AppDelegate app;
    EXPECT_TRUE(app.applicationDidFinishLaunching());
    EXPECT_EQ(globalText("ran"), "main");
    EXPECT_EQ(globalText("seenDebug"), "0");
    // The helper's name shows that require finds a second module in the archive, not only main.
    EXPECT_EQ(globalText("helper"), "helper");

    engine::MainLoop& loop = engine::MainLoop::getInstance();
    EXPECT_DOUBLE_EQ(loop.getAnimationInterval(), 1.0 / 30.0);
    ASSERT_NE(loop.getGlSurface(), nullptr);
    EXPECT_EQ(loop.getGlSurface()->getViewName(), "tested");
    EXPECT_FLOAT_EQ(loop.getGlSurface()->getFrameSize().width, 320.0f);
    EXPECT_FLOAT_EQ(loop.getGlSurface()->getFrameSize().height, 200.0f);
    EXPECT_TRUE(loop.isAnimating());
    // Without a Java host the notch questions get their defaults.
    EXPECT_FALSE(loop.hasNotchInScreen());
    EXPECT_FLOAT_EQ(loop.getNotchSize().width, 0.0f);
}

// A debug mode set before the launch is what scripts see.
TEST_F(LaunchTest, DebugModeSetBeforeLaunch) {
    // Packed without sealing: an archive of plain scripts is accepted too.
    packScripts(game, kMainScript, false);
    AppDelegate app;
    // Must come before the launch, because the main script copies _DEBUG_MODE while
    // applicationDidFinishLaunching is running.
    app.setDebugMode(3);
    app.applicationDidFinishLaunching();
    EXPECT_EQ(globalText("seenDebug"), "3");
}

// A view the host made itself is kept: step 2 makes no second one.
TEST_F(LaunchTest, HostViewIsKept) {
    engine::GlSurface* own = engine::GlSurface::create("Android app", 0, 0, 64, 32);
    ASSERT_NE(own, nullptr);
    // From here TearDown deletes the surface through the loop, so the test must not delete it
    // itself.
    engine::MainLoop::getInstance().setGlSurface(own);
    packScripts(game, kMainScript, false);
    AppDelegate app;
    app.applicationDidFinishLaunching();
    // Comparing pointers, not sizes, shows that it is the very same view.
    EXPECT_EQ(engine::MainLoop::getInstance().getGlSurface(), own);
}

// A missing or unloadable archive still reports success, and no script runs.
TEST_F(LaunchTest, MissingOrUnloadableArchive) {
    struct Case {
        const char* what;
        void (*make)(const TempDir&);
    };
    // The last archive differs from a good one only in its key; its scripts and sign are the same.
    const Case cases[] = {
        {"no archive", [](const TempDir&) {}},
        {"not a zip", [](const TempDir& d) { d.write("lib/launcher.lib", "plain text"); }},
        {"sealed under another key",
         [](const TempDir& d) { packScripts(d, kMainScript, true, "another key 1234"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already called SetUp once, so the first pass repeats it; later passes
        // need it to undo the TearDown of the case before.
        SetUp();
        // All cases share the game folder, so the archive of the previous case has to go first. On
        // the first pass there is none, and the failed removal is ignored.
        std::remove((game.dir() + "lib/launcher.lib").c_str());
        c.make(game);
        std::vector<std::string> logged;
        engine::setLogSink([&](const std::string& line) { logged.push_back(line); });
        AppDelegate app;
        EXPECT_TRUE(app.applicationDidFinishLaunching());
        EXPECT_EQ(globalText("ran"), "(nil)");
        // An archive that cannot be loaded does not count as a script error.
        EXPECT_EQ(engine::ScriptEngine::getInstance().getErrorCount(), 0);
        // The sink refers to `logged`, which lives for this pass only.
        engine::setLogSink(nullptr);
        TearDown();
    }
}

// A configured frame size that cannot make the GL view fails the launch at step 2: no view,
// no script.
TEST_F(LaunchTest, UnmakeableViewFailsTheLaunch) {
    // A zero side, a negative side and a side beyond the GL limit, each of which must stop the
    // launch.
    for (const char* size : {R"("width": 0, "height": 750)", R"("width": -1, "height": 750)",
                             R"("width": 100000, "height": 100)"}) {
        SCOPED_TRACE(size);
        // Also purges the ConfigParser, before this pass writes its own config.json.
        SetUp();
        // The pieces join to, for example, {"init_cfg": {"width": 0, "height": 750}}.
        game.write("config.json", std::string(R"({"init_cfg": {)") + size + "}}");
        // The archive is a good one, so if `ran` stays unset the reason is the view, not the
        // script.
        packScripts(game, kMainScript, true);
        // Swallows the log lines of the expected failure; TearDown removes the sink.
        engine::setLogSink([](const std::string&) {});
        AppDelegate app;
        EXPECT_FALSE(app.applicationDidFinishLaunching());
        EXPECT_EQ(engine::MainLoop::getInstance().getGlSurface(), nullptr);
        EXPECT_EQ(globalText("ran"), "(nil)");
        TearDown();
    }
}

// An archive in the writable update directory wins over the packaged one.
TEST_F(LaunchTest, UpdateDirectoryWins) {
    // The packaged archive would run by itself and set `ran` to "main", so reading "update" later
    // proves which of the two was chosen.
    packScripts(game, kMainScript, true);
    TempDir update;
    // Built in a folder of its own, then copied byte for byte to upd/ below the writable path,
    // where the launch looks first.
    const std::string updated = packScripts(update, "ran = 'update'\n", true);
    writable.write("upd/lib/launcher.lib",
                   engine::FileSearch::getInstance().getStringFromFile(updated));
    AppDelegate app;
    app.applicationDidFinishLaunching();
    EXPECT_EQ(globalText("ran"), "update");
}

// Update directories, then the packaged ones, then the old list; the animation directory is
// set; the lookup dictionary is loaded only when "res.plist" exists.
TEST_F(LaunchTest, ResourcePaths) {
    for (bool withPlist : {false, true}) {
        SCOPED_TRACE(withPlist ? "with res.plist" : "without res.plist");
        SetUp();
        auto& files = engine::FileSearch::getInstance();
        // With an empty writable path the update directories come out as plain "upd_res/" and
        // "upd/", which keeps the expected list free of a temporary path.
        files.setWritablePath("");
        if (withPlist) {
            game.write("res.plist",
                       "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>filenames</key>"
                       "<dict><key>a.png</key><string>b.png</string></dict></dict></plist>");
        }
        AppDelegate app;
        app.initResourcePath();
        // The two paths set in SetUp stay at the end, so the directories added here are searched
        // before them.
        EXPECT_EQ(files.getSearchPaths(),
                  (std::vector<std::string>{"upd_res/", "upd/", "res/", "channel_data/", game.dir(),
                                            game.dir() + "src/"}));
        EXPECT_EQ(files.getAnimationDirectory(), "ui/anim/");
        // The plist maps one name, a.png to b.png, hence one entry; without the file the
        // dictionary stays empty.
        EXPECT_EQ(files.getFilenameLookupDictionary().size(), withPlist ? 1u : 0u);
        std::remove((game.dir() + "res.plist").c_str());
    }
}

// The entry script's full path adds its directory and that directory's parent.
TEST(EntryScriptPaths, Table) {
    struct Case {
        const char* fullPath;
        std::vector<std::string> added;  // in the order they are added
    };
    // Backslashes become slashes, then the path is cut at its last slash, and once more for the
    // parent: "C:/game/src/main.lua" gives "C:/game/src" and "C:/game". "/main.lua" leaves an
    // empty directory, which still counts and yields "/?.lua". "src" has no slash left, so it has
    // no parent, and a bare file name adds nothing.
    const Case cases[] = {
        {"C:\\game\\src\\main.lua", {"C:/game/src", "C:/game"}},
        {"/main.lua", {""}},
        {"src/main.lua", {"src"}},
        {"", {}},
        {"main.lua", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullPath);
        engine::ScriptEngine& scripts = engine::ScriptEngine::getInstance();
        // A new state for each row, so package.path does not carry the previous row's additions.
        scripts.reset();
        lua_State* L = scripts.getLuaState();
        lua_getglobal(L, "package");
        lua_getfield(L, -1, "path");
        const std::string before = lua_tostring(L, -1);
        lua_pop(L, 2);

        addEntryScriptSearchPaths(c.fullPath);

        std::string expected;
        // Each added directory goes to the front of package.path, so the last one added is
        // searched first and the list is walked backwards. The first row expects
        // "C:/game/?.lua;C:/game/?/init.lua;" and then the same two patterns for C:/game/src, all
        // before the old path.
        for (auto it = c.added.rbegin(); it != c.added.rend(); ++it) {
            expected += *it + "/?.lua;" + *it + "/?/init.lua;";
        }
        lua_getglobal(L, "package");
        lua_getfield(L, -1, "path");
        const std::string after = lua_tostring(L, -1);
        lua_pop(L, 2);
        EXPECT_EQ(after, expected + before);
    }
}

// The lifecycle callbacks post their events in order and stop, pause and restart the loop.
TEST(Lifecycle, EventsAndLoopState) {
    engine::MainLoop& loop = engine::MainLoop::getInstance();
    std::vector<std::string> seen;
    std::vector<engine::CustomEvents::Id> ids;
    // The listeners are registered in another order than the events are expected in, so `seen`
    // reflects the order of posting.
    for (const char* name : {"APP_RESIGN_ACTIVE_EVENT", "APP_BECOME_ACTIVE_EVENT",
                             "APP_ENTER_BACKGROUND_EVENT", "APP_ENTER_FOREGROUND_EVENT"}) {
        ids.push_back(
            loop.getEventDispatcher().addListener(name, [&](const std::string& event, void* data) {
                seen.push_back(event);
                EXPECT_EQ(data, nullptr);
            }));
    }
    AppDelegate app;
    app.applicationWillResignActive();
    // No script has made the network engine: going to the background makes and flags it.
    app.applicationDidEnterBackground();
    EXPECT_FALSE(loop.isAnimating());
    EXPECT_TRUE(loop.isPaused());
    // create() is called repeatedly here and must give the same engine each time, or the
    // background flag set by the callback could not be seen through it.
    ASSERT_NE(zelframe::CNetEngine::create(), nullptr);
    EXPECT_TRUE(zelframe::CNetEngine::create()->IsBackgroudRun());
    app.applicationWillEnterForeground();
    EXPECT_TRUE(loop.isAnimating());
    EXPECT_FALSE(loop.isPaused());
    EXPECT_FALSE(zelframe::CNetEngine::create()->IsBackgroudRun());
    app.applicationDidBecomeActive();
    EXPECT_EQ(seen,
              (std::vector<std::string>{"APP_RESIGN_ACTIVE_EVENT", "APP_ENTER_BACKGROUND_EVENT",
                                        "APP_ENTER_FOREGROUND_EVENT", "APP_BECOME_ACTIVE_EVENT"}));
    // The loop outlives this test and the listeners hold a reference to `seen`, so they have to be
    // removed before the function returns.
    for (auto id : ids) {
        loop.getEventDispatcher().removeListener(id);
    }
}

// The launch enters the extension and engine modules (the UI widgets among them), and the
// device table checks its arguments with the framework's texts.
TEST(LaunchModules, RegisteredModulesWork) {
    engine::ScriptEngine& scripts = engine::ScriptEngine::getInstance();
    scripts.reset();
    lua_State* L = scripts.getLuaState();
    registerEngineModules(L);
    registerExtensionModules(L);
    registerNativeModules(L);
    // Registering must leave the Lua stack as it was; the state was new, so it has to be empty.
    EXPECT_EQ(lua_gettop(L), 0);
    // Every check is an assert, so the first failure ends the script with an error, and
    // moduleCheck is set only after all have passed. The pack check writes 258 as a big-endian
    // 16-bit number: 1 * 256 + 2, the bytes 1 and 2.
    const char* script = R"(
        for _, name in ipairs({"cjson", "zlib", "pack", "lfs", "lsqlite3", "socket.core", "mime.core"}) do
            assert(package.preload[name], "not preloaded: " .. name)
        end
        assert(require("cjson").encode({1, 2}) == "[1,2]")
        assert(require("lfs").currentdir())
        assert(type(require("zlib").deflate) == "function")
        require "pack"
        assert(string.pack(">H", 258) == "\1\2")
        assert(require("lsqlite3").open_memory())
        assert(type(lpeg.match) == "function")
        -- A UI widget of step 4 takes the node methods the later step registers; without a
        -- Java side its view's index is -1.
        local video = engine.ui.VideoView:create()
        video:setPosition(1, 2)
        assert(video:getTag() == -1 and select(2, video:getPosition()) == 2)
        assert(type(read_protobuf_file_c) == "function")
        assert(type(ens.CbreakSprite.doCrack) == "function")
        assert(type(ens.CfallOffAction.create) == "function")
        assert(Native:hasNotchInScreen() == false)
        local size = Native:getNotchSize()
        assert(size.width == 0 and size.height == 0)
        -- tolua++ turns the "#f" marker of the raised text into its own wording.
        local ok, err = pcall(Native.hasNotchInScreen, Native, 1)
        assert(not ok and err:find("error in function 'hasNotchInScreen'.", 1, true), err)
        ok, err = pcall(Native.getNotchSize, Native, 1)
        assert(not ok and err:find("error in function 'getNotchSize'.", 1, true), err)
        moduleCheck = "ok"
    )";
    ASSERT_EQ(scripts.executeString(script), 0);
    EXPECT_EQ(globalText("moduleCheck"), "ok");
    // This test has no fixture and cleans up itself. The pool is emptied while the Lua state still
    // exists, so objects waiting in it, such as those the script created, are released before the
    // state is closed.
    engine::AutoreleasePool::current().clear();
    engine::ScriptEngine::destroyInstance();
}

}  // namespace
