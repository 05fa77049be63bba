// The engine's start-up hook and the host activity's exported questions.
#include <jni.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "AppDelegate.h"
#include "ConfigParser.h"
#include "engine/Export.h"
#include "engine/core/Log.h"
#include "engine/core/MainLoop.h"
#include "engine/files/FileSearch.h"
#include "engine/gl/GlSurface.h"
#include "engine/jni/AppStart.h"
#include "engine/jni/HostGlue.h"
#include "engine/scene/SceneRunner.h"
#include "engine/script/ScriptEngine.h"
#include "net/NetLog.h"
#include "sdk/ServiceLog.h"

using zelframe::AppDelegate;
using zelframe::ConfigParser;
using zelframe::ServiceLog;

namespace {

// A diagnostic log the host switched on through `variable`: a line writer appending to the
// file it names; empty when the variable is unset or the file cannot be opened.
std::function<void(const std::string&)> openLog(const char* variable) {
    const char* path = std::getenv(variable);
    if (path == nullptr || *path == '\0') {
        return {};
    }
    std::shared_ptr<FILE> file(std::fopen(path, "a"), [](FILE* f) {
        if (f != nullptr) {
            std::fclose(f);
        }
    });
    if (!file) {
        engine::log("cannot open the log %s named by %s", path, variable);
        return {};
    }
    auto lock = std::make_shared<std::mutex>();
    return [file, lock](const std::string& line) {
        std::lock_guard<std::mutex> guard(*lock);  // the worker and the main thread both log
        std::fprintf(file.get(), "%s\n", line.c_str());
        std::fflush(file.get());
    };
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
    const auto* app = dynamic_cast<const AppDelegate*>(engine::Application::getInstance());
    if (app != nullptr && !app->getMainChunkError().empty()) {
        const std::string& error = app->getMainChunkError();
        return "an error escaped the main chunk: " + error.substr(0, error.find('\n'));
    }
    return "";
}

// What the host warns about the launch configuration, one line each: the file that gave only
// defaults, or every field of it that could not be used.
std::string configReport() {
    const ConfigParser* config = ConfigParser::getInstance();
    std::string path = config->getReadPath();
    if (path.empty() || path == "config.json") {
        path = engine::FileSearch::getInstance().getResourceRoot() + "config.json";
    }
    if (config->getReadProblem().empty()) {
        std::string lines;
        for (const std::string& problem : config->getFieldProblems()) {
            lines += (lines.empty() ? "" : "\n") + path + ": " + problem;
        }
        return lines;
    }
    const engine::Size size = config->getInitViewSize();
    const engine::Size notch = config->getNotchSize();
    char defaults[256];
    std::snprintf(
        defaults, sizeof defaults, "frame size %gx%g, view name \"%s\", %s, notch %s %gx%g",
        static_cast<double>(size.width), static_cast<double>(size.height),
        config->getInitViewName().c_str(), config->isLanscape() ? "landscape" : "portrait",
        config->hasNotchInScreen() ? "on" : "off", static_cast<double>(notch.width),
        static_cast<double>(notch.height));
    return path + ": " + config->getReadProblem() + "; the launch uses the defaults (" + defaults +
           ")";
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
    HostGlue::setFirstErrorSource([] { return ScriptEngine::getInstance().firstError(); });
    HostGlue::setLaunchReporter(launchReport);
    HostGlue::setConfigReporter(configReport);
    HostGlue::setRepeatedErrorSource([] {
        const ScriptEngine::RepeatedError longest =
            ScriptEngine::getInstance().longestRepeatedError();
        return HostGlue::RepeatedError{longest.text, longest.seconds};
    });
    // A frame lasts its interval: the time of repeated errors does not depend on how fast
    // the host runs frames.
    HostGlue::setFrameEndHook([] {
        ScriptEngine::getInstance().endFrame(MainLoop::getInstance().getAnimationInterval());
    });
    HostGlue::setRunEndHook([] { ScriptEngine::getInstance().reportRepeats(); });
    SceneRunner::getInstance().install(MainLoop::getInstance());
    // Diagnostics go nowhere unless the host names a file for them.
    if (auto writer = openLog("ZEL_NET_LOG")) {
        zelframe::NetLog::setSink(writer);
    }
    if (auto writer = openLog("ZEL_SERVICE_LOG")) {
        ServiceLog::setSink(writer);
    }
}

}  // namespace engine

extern "C" {

/// Whether the game runs in landscape: the launch configuration's answer.
ZEL_EXPORT jboolean Java_com_tarnwell_zel_AppActivity_nativeIsLandScape(JNIEnv*, jclass) {
    return ConfigParser::getInstance()->isLanscape() ? JNI_TRUE : JNI_FALSE;
}

/// The launch configuration's frame size {width, height}, read afresh from config.json
/// (a watching host asks before every launch; the launch reads it again).
ZEL_EXPORT jintArray Java_com_tarnwell_zel_AppActivity_nativeConfiguredFrameSize(JNIEnv* env,
                                                                                 jclass) {
    ConfigParser::purge();
    const engine::Size size = ConfigParser::getInstance()->getInitViewSize();
    ConfigParser::purge();
    const jint wh[2] = {static_cast<jint>(size.width), static_cast<jint>(size.height)};
    jintArray array = env->NewIntArray(2);
    if (array != nullptr) {
        env->SetIntArrayRegion(array, 0, 2, wh);
    }
    return array;
}

/// Whether this is a debug build: always true.
ZEL_EXPORT jboolean Java_com_tarnwell_zel_AppActivity_nativeIsDebug(JNIEnv*, jclass) {
    return JNI_TRUE;
}

}  // extern "C"
