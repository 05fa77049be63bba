// The application delegate: the launch sequence and the app's lifecycle handed to the scripts.
#include "AppDelegate.h"

#include <lua.hpp>

#include <string>
#include <vector>

#include "ConfigParser.h"
#include "LaunchModules.h"
#include "engine/core/MainLoop.h"
#include "engine/files/FileSearch.h"
#include "engine/gl/GlSurface.h"
#include "engine/jni/Device.h"
#include "engine/script/EngineModules.h"
#include "engine/script/ScriptEngine.h"
#include "engine/zip/Md5.h"
#include "net/net_engine.h"
#include "sdk/agorasdk/AgoraManager.h"
#include "zel/build_settings.h"

namespace zelframe {

using zelframe::AgoraManager;

namespace {

// The script decryption settings, compiled in from the build settings.
const char key[17] = ZEL_SCRIPT_KEY;
// Seventeen bytes hold 16 characters and the terminating zero. Launching passes the length 16
// explicitly, so the terminator is neither hashed nor taken as part of the key.
const char sign[17] = ZEL_SCRIPT_SIGN;

const double kFrameInterval = 1.0 / 30.0;

void postEvent(const char* name) {
    engine::MainLoop::getInstance().getEventDispatcher().dispatch(name);
}

// Step 2: only where the host has not made its own GL view (on the phone it always has).
// False when the configured size cannot make one: nothing can be shown, so the launch fails.
bool makeOwnGlView() {
    engine::MainLoop& loop = engine::MainLoop::getInstance();
    if (loop.getGlSurface() != nullptr) {
        return true;
    }
    ConfigParser* config = ConfigParser::getInstance();
    const engine::Size size = config->getInitViewSize();
    const std::string name = config->getInitViewName();
    loop.setNotchInScreen(engine::Device::hasNotchInScreen());
    loop.setNotchSize(engine::Device::getNotchSize());
    engine::GlSurface* view =
        engine::GlSurface::create(name, 0.0f, 0.0f, size.width, size.height, 1.0f);
    if (view == nullptr) {
        return false;
    }
    loop.setGlSurface(view);
    loop.startAnimation();
    return true;
}

}  // namespace

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() {
    ConfigParser::purge();
}

void AppDelegate::initGLContextAttrs() {
    engine::GlSurface::setGLContextAttrs(engine::GlSurface::GLContextAttrs{8, 8, 8, 8, 24, 8});
}

bool AppDelegate::applicationDidFinishLaunching() {
    engine::MainLoop& loop = engine::MainLoop::getInstance();
    loop.setAnimationInterval(kFrameInterval);  // 1
    if (!makeOwnGlView()) {                     // 2
        return false;
    }

    engine::ScriptEngine& scripts = engine::ScriptEngine::getInstance();  // 3
    lua_State* L = scripts.getLuaState();
    registerEngineModules(L);       // 4
    registerExtensionModules(L);    // 5
    registerNativeModules(L);       // 6
    lua_pushinteger(L, debugMode);  // 7
    lua_setglobal(L, "_DEBUG_MODE");

    const std::string signHex = engine::Md5::hex(sign, 16);  // 8
    scripts.setXXTEAKeyAndSign(key, 16, signHex.c_str(), static_cast<int>(signHex.size()));

    engine::FileSearch& files = engine::FileSearch::getInstance();
    const std::string mainPath = files.fullPathForFilename("main.lua");  // 9
    initResourcePath();                                                  // 10
    addEntryScriptSearchPaths(mainPath.c_str());                         // 11, 12

    if (scripts.loadChunksFromZIP("lib/launcher.lib") &&  // 13
        scripts.executeString("require 'main'") != 0) {
        mainChunkError = scripts.lastError();
    }
    return true;  // 14
}

void AppDelegate::initResourcePath() {
    engine::FileSearch& files = engine::FileSearch::getInstance();
    const std::vector<std::string> old = files.getSearchPaths();
    const std::string writable = files.getWritablePath();
    // Update directories stand before the packaged ones, and the earlier paths follow in their old
    // order. The function does not look for entries already present, so a second call puts the
    // four in front again.
    std::vector<std::string> paths = {writable + "upd_res/", writable + "upd/", "res/",
                                      "channel_data/"};
    paths.insert(paths.end(), old.begin(), old.end());
    files.setSearchPaths(paths);
    files.setAnimationDirectory("ui/anim/");
    // Looked up after the new paths are set, so the dictionary may also come from an update
    // directory.
    if (files.isFileExist("res.plist")) {
        files.loadFilenameLookupDictionaryFromFile("res.plist");
    }
}

void AppDelegate::applicationWillResignActive() {
    postEvent("APP_RESIGN_ACTIVE_EVENT");
}

void AppDelegate::applicationDidBecomeActive() {
    postEvent("APP_BECOME_ACTIVE_EVENT");
}

void AppDelegate::applicationDidEnterBackground() {
    engine::MainLoop& loop = engine::MainLoop::getInstance();
    loop.stopAnimation();
    loop.pause();
    // Creates the shared network engine if no script has yet; skipped when it cannot be had.
    if (zelframe::CNetEngine* net = zelframe::CNetEngine::create()) {
        net->SetBackgroudRun(true);
    }
    postEvent("APP_ENTER_BACKGROUND_EVENT");
    AgoraManager::getInstance()->pause();
}

// Undoes the background steps, with the loop calls mirrored: resume first, then startAnimation.
// Scripts are told only after the loop and the network flag are back, so their handlers find both
// in the foreground state.
void AppDelegate::applicationWillEnterForeground() {
    engine::MainLoop& loop = engine::MainLoop::getInstance();
    loop.resume();
    loop.startAnimation();
    if (zelframe::CNetEngine* net = zelframe::CNetEngine::create()) {
        net->SetBackgroudRun(false);  // also restarts the silence clock
    }
    postEvent("APP_ENTER_FOREGROUND_EVENT");
    AgoraManager::getInstance()->resume();
}

}  // namespace zelframe
