// The engine's start-up hook and the host activity's exported questions.
#include <jni.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "AppDelegate.h"
#include "ConfigParser.h"
#include "engine/Export.h"
#include "engine/core/Log.h"
#include "engine/core/MainLoop.h"
#include "engine/gl/GlSurface.h"
#include "engine/jni/AppStart.h"
#include "engine/jni/HostGlue.h"
#include "engine/scene/SceneRunner.h"
#include "engine/script/ScriptEngine.h"
#include "net/NetLog.h"

using zelframe::AppDelegate;
using zelframe::ConfigParser;

namespace {

// The network engine's diagnostics go nowhere unless the host names a file for them.
void openNetLog() {
    const char* path = std::getenv("ZEL_NET_LOG");
    if (path == nullptr || *path == '\0') {
        return;
    }
    std::shared_ptr<FILE> file(std::fopen(path, "a"), [](FILE* f) {
        if (f != nullptr) {
            std::fclose(f);
        }
    });
    if (!file) {
        engine::log("cannot open the network log %s", path);
        return;
    }
    auto lock = std::make_shared<std::mutex>();
    zelframe::NetLog::setSink([file, lock](const std::string& line) {
        std::lock_guard<std::mutex> guard(*lock);  // the worker and the main thread both log
        std::fprintf(file.get(), "%s\n", line.c_str());
        std::fflush(file.get());
    });
}

// What the host asks after the launch: why no script ran, if none did.
std::string launchReport() {
    if (engine::MainLoop::getInstance().getGlSurface() == nullptr) {
        const engine::Size size = ConfigParser::getInstance()->getInitViewSize();
        char text[128];
        std::snprintf(text, sizeof text, "the configured frame size %gx%g cannot make a GL view",
                      static_cast<double>(size.width), static_cast<double>(size.height));
        return text;
    }
    engine::ScriptEngine& scripts = engine::ScriptEngine::getInstance();
    if (!scripts.lastArchiveFailure().empty()) {
        return "no script archive loaded: " + scripts.lastArchiveFailure();
    }
    if (!scripts.isModuleLoaded("main")) {
        return "main.lua not found";
    }
    return "";
}

}  // namespace

namespace engine {

void onAppStart() {
    // Script output interleaves with the host's lines as it happens.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    log("D/main: start-up hook: creating the application delegate");
    new AppDelegate();  // registers itself as the process's application; never deleted

    // The host's own GL view, made before launching finishes as on the phone.
    HostGlue::setGlViewFactory([](int width, int height) {
        GlSurface* view = GlSurface::create("Android app", 0.0f, 0.0f, static_cast<float>(width),
                                            static_cast<float>(height), 1.0f);
        if (view == nullptr) {
            return false;
        }
        MainLoop& loop = MainLoop::getInstance();
        loop.setGlSurface(view);
        loop.startAnimation();
        return true;
    });
    HostGlue::setFrameCapture([](const std::string& path) {
        GlSurface* view = MainLoop::getInstance().getGlSurface();
        return view != nullptr && view->captureToPng(path);
    });
    HostGlue::setErrorCounter([] { return ScriptEngine::getInstance().getErrorCount(); });
    HostGlue::setLaunchReporter(launchReport);
    SceneRunner::getInstance().install(MainLoop::getInstance());
    openNetLog();
}

}  // namespace engine

extern "C" {

/// Whether the game runs in landscape: the launch configuration's answer.
ZEL_EXPORT jboolean Java_com_tarnwell_zel_AppActivity_nativeIsLandScape(JNIEnv*, jclass) {
    return ConfigParser::getInstance()->isLanscape() ? JNI_TRUE : JNI_FALSE;
}

/// Whether this is a debug build: always true.
ZEL_EXPORT jboolean Java_com_tarnwell_zel_AppActivity_nativeIsDebug(JNIEnv*, jclass) {
    return JNI_TRUE;
}

}  // extern "C"
