// A stand-in game library for the host's end-to-end run: it prints what the host drives
// so the run's output can be checked. Behaviour comes from the environment:
// ZEL_FAKE_QUIT_AT (frame to quit at), ZEL_FAKE_QUIT_CODE, ZEL_FAKE_ERRORS.
#include <jni.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/Export.h"
#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "engine/core/MainLoop.h"
#include "engine/files/FileSearch.h"
#include "engine/jni/AppStart.h"
#include "engine/jni/Device.h"
#include "engine/jni/HostGlue.h"

namespace {

// Stands in for a real game by printing a "fake:" line when it is launched, sent to the
// background, brought back or asked for a view. onAppStart installs the view, frame capture and
// error count callbacks, then constructs the application object. Once launched, that object
// schedules a callback which ends the main loop at the frame the environment names. envInt yields
// 0 for an unset variable and for text that does not start with a number, so with nothing set the
// run does not quit by itself and reports no errors.
int envInt(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : 0;
}

class FakeGame : public engine::Application {
public:
    bool applicationDidFinishLaunching() override {
        const auto& files = engine::FileSearch::getInstance();
        const engine::Size notch = engine::Device::getNotchSize();
        std::printf("fake: launched root=%s writable=%s notch=%d %gx%g\n",
                    files.getResourceRoot().c_str(), files.getWritablePath().c_str(),
                    engine::Device::hasNotchInScreen() ? 1 : 0, static_cast<double>(notch.width),
                    static_cast<double>(notch.height));
        // The frame is read once at launch and captured by value, while the exit code is looked up
        // only when the loop quits.
        const int quitAt = envInt("ZEL_FAKE_QUIT_AT");
        engine::MainLoop::getInstance().getScheduler().schedule(
            [quitAt](float) {
                engine::MainLoop& loop = engine::MainLoop::getInstance();
                // The test for a positive value must come first: 0 would quit at once, and a
                // negative number would turn into a huge unsigned one in the cast.
                if (quitAt > 0 && loop.getFrameCount() >= static_cast<uint64_t>(quitAt)) {
                    loop.quit(envInt("ZEL_FAKE_QUIT_CODE"));
                }
            },
            this);
        return true;
    }
    void applicationDidEnterBackground() override { std::printf("fake: background\n"); }
    void applicationWillEnterForeground() override { std::printf("fake: foreground\n"); }
    void applicationWillResignActive() override { std::printf("fake: resign active\n"); }
    void applicationDidBecomeActive() override { std::printf("fake: become active\n"); }
    void initGLContextAttrs() override { std::printf("fake: context attributes\n"); }
};

}  // namespace

void engine::onAppStart() {
    engine::log("D/main: fake game start");
    engine::HostGlue::setGlViewFactory([](int w, int h) {
        std::printf("fake: glview %dx%d\n", w, h);
        return true;
    });
    engine::HostGlue::setFrameCapture([](const std::string& path) {
        // Mode "wb" empties an existing file, so a repeated capture to the same path leaves just
        // the five bytes written below.
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) {
            return false;
        }
        std::fputs("frame", f);
        std::fclose(f);
        return true;
    });
    engine::HostGlue::setErrorCounter([] { return envInt("ZEL_FAKE_ERRORS"); });
    new FakeGame();
}

extern "C" {
ZEL_EXPORT jboolean JNICALL Java_com_tarnwell_zel_AppActivity_nativeIsLandScape(JNIEnv*, jclass) {
    return JNI_TRUE;
}
ZEL_EXPORT jboolean JNICALL Java_com_tarnwell_zel_AppActivity_nativeIsDebug(JNIEnv*, jclass) {
    return JNI_TRUE;
}
}
