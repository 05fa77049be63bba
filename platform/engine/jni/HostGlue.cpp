// What the Java host's native entries do, kept free of JNI.
#include "engine/jni/HostGlue.h"

#include <cstdio>
#include <mutex>

#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "engine/core/MainLoop.h"
#include "engine/core/Touch.h"
#include "engine/files/FileSearch.h"
#include "engine/jni/AppStart.h"

namespace engine {

namespace {

// Keeps the state shared by the host's entry points in one mutex-guarded object and passes the
// calls on to the application, the main loop and the hooks the app has set. A setter stores a hook
// under the lock; an entry that needs it copies it out under the lock and calls the copy after
// unlocking, because the mutex is not recursive and a hook may call back in here. The launch goes
// from create(), which runs the start-up hook, to init(), which makes the optional view and
// launches the application; render() is then called once per frame. Two flags let create() and
// init() do their work once only.
struct GlueState {
    std::mutex mutex;
    HostGlue::GlViewFactory factory;
    HostGlue::FrameCapture capture;
    HostGlue::ErrorCounter errors;
    HostGlue::RepeatedErrorSource repeated;
    HostGlue::LaunchReporter reporter;
    HostGlue::Hook frameEnd;
    HostGlue::Hook runEnd;
    HostGlue::ConfigReporter config;
    HostGlue::ErrorText firstError;
    std::string viewFailure;
    bool created = false;
    bool launched = false;
    bool fixedDelta = false;
};

// Built on the first call, so a setter reached during another file's static initialisation still
// finds a constructed mutex.
GlueState& state() {
    static GlueState instance;
    return instance;
}

// "assets" becomes "assets/" and "assets/" stays as it is. An empty path stays empty: a slash
// added there would turn a relative path into the file system's root.
std::string withSlash(std::string path) {
    if (!path.empty() && path.back() != '/') {
        path.push_back('/');
    }
    return path;
}

}  // namespace

// Like the other setters, this destroys the replaced hook while the mutex is held, so nothing a
// hook captures may call into HostGlue from its destructor. An empty function takes the hook away.
void HostGlue::setGlViewFactory(GlViewFactory factory) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().factory = std::move(factory);
}

void HostGlue::setFrameCapture(FrameCapture capture) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().capture = std::move(capture);
}

void HostGlue::setErrorCounter(ErrorCounter counter) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().errors = std::move(counter);
}

void HostGlue::setRepeatedErrorSource(RepeatedErrorSource source) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().repeated = std::move(source);
}

void HostGlue::setLaunchReporter(LaunchReporter reporter) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().reporter = std::move(reporter);
}

void HostGlue::setFrameEndHook(Hook hook) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().frameEnd = std::move(hook);
}

void HostGlue::setRunEndHook(Hook hook) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().runEnd = std::move(hook);
}

void HostGlue::setConfigReporter(ConfigReporter reporter) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().config = std::move(reporter);
}

void HostGlue::setFirstErrorSource(ErrorText source) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().firstError = std::move(source);
}

// Without a source, the empty function is tested rather than called, since calling it would throw
// std::bad_function_call.
std::string HostGlue::firstErrorText() {
    ErrorText source;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        source = state().firstError;
    }
    return source ? source() : std::string();
}

void HostGlue::setPaths(const std::string& root, const std::string& writable) {
    FileSearch& files = FileSearch::getInstance();
    const std::string base = withSlash(root);
    files.setResourceRoot(base);
    // With root "/data/app" the search paths are "/data/app/" and "/data/app/src/". The plain
    // concatenation relies on withSlash() having ended the base.
    files.setSearchPaths({base, base + "src/"});
    files.setWritablePath(withSlash(writable));
}

void HostGlue::setFixedDelta(bool on) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().fixedDelta = on;
}

void HostGlue::create() {
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (state().created) {
            return;
        }
        // Set before the start-up hook runs, so a nested or concurrent call returns at once
        // instead of starting the application twice. Such a caller may return before the first
        // call has finished.
        state().created = true;
    }
    // Runs outside the lock, because start-up code that sets hooks here takes the same mutex.
    onAppStart();
    if (Application* app = Application::getInstance()) {
        app->initGLContextAttrs();
    } else {
        log("host: the start-up hook made no application");
    }
}

bool HostGlue::init(int width, int height) {
    // Comes before the lock below, as create() locks the same mutex itself. It also lets start-up
    // code set the view factory before it is read.
    create();
    GlViewFactory factory;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (state().launched) {
            log("host: launch asked for a second time; ignored");
            return false;
        }
        // Set before the view is tried, so a launch that fails at the view or for want of an
        // application still counts, and later calls return false.
        state().launched = true;
        factory = state().factory;
    }
    // With a size the host makes the view itself, as the phone does; without one the
    // application makes its own from its launch configuration.
    if (width > 0 && height > 0 && !(factory && factory(width, height))) {
        const std::string failure = "the host's " + std::to_string(width) + "x" +
                                    std::to_string(height) + " GL view could not be made";
        log("host: %s", failure.c_str());
        std::lock_guard<std::mutex> lock(state().mutex);
        // Kept for launchReport(), which may be asked well after this call has returned false.
        state().viewFailure = failure;
        return false;
    }
    Application* app = Application::getInstance();
    if (app == nullptr) {
        log("host: no application to launch");
        return false;
    }
    return app->applicationDidFinishLaunching();
}

std::string HostGlue::launchReport() {
    LaunchReporter reporter;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // The view failure outranks the reporter: the application was not launched in that case,
        // so its own account would not give the reason.
        if (!state().viewFailure.empty()) {
            return state().viewFailure;
        }
        reporter = state().reporter;
    }
    return reporter ? reporter() : std::string();
}

void HostGlue::render() {
    bool fixed = false;
    Hook frameEnd;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        fixed = state().fixedDelta;
        frameEnd = state().frameEnd;
    }
    MainLoop& loop = MainLoop::getInstance();
    // Done before each frame rather than once, so a changed animation interval counts from the
    // next frame on. At an interval of 0.02 s, each frame advances by 0.02 s however long it
    // really took.
    if (fixed) {
        loop.setFixedDeltaTime(static_cast<float>(loop.getAnimationInterval()));
    }
    loop.mainLoop();
    // Runs after the main loop has returned, so the hook sees the state this frame left behind.
    if (frameEnd) {
        frameEnd();
    }
    // Scripts print through C stdio; keep their lines in step with the host's.
    std::fflush(stdout);
}

void HostGlue::endRun() {
    Hook runEnd;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        runEnd = state().runEnd;
    }
    if (runEnd) {
        runEnd();
    }
    // Comes after the hook so that whatever it printed goes out too; stdout is usually held in a
    // buffer when it leads to a pipe or a file.
    std::fflush(stdout);
}

std::string HostGlue::configReport() {
    ConfigReporter reporter;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        reporter = state().config;
    }
    return reporter ? reporter() : std::string();
}

long long HostGlue::frameCount() {
    return static_cast<long long>(MainLoop::getInstance().getFrameCount());
}

bool HostGlue::touch(int action, int id, float x, float y) {
    TouchEvent event;
    // Writes the phase straight into the event; an unknown action leaves before anything is
    // posted.
    if (!TouchDispatcher::phaseOfAction(action, &event.phase)) {
        return false;
    }
    const MainLoop& loop = MainLoop::getInstance();
    const Size frame = loop.getFrameSize();
    const Size window = loop.getWinSize();
    // Guards the divisions below. Written as a negated test, it turns away NaN sizes as well as
    // zero and negative ones.
    if (!(frame.width > 0.0f && frame.height > 0.0f)) {
        return false;
    }
    event.id = id;
    // Scales from frame pixels to window units, and y is flipped as well. With a 1080x1920 frame
    // and a 540x960 window, the touch (270, 480) becomes x = 270 * 540 / 1080 = 135 and y = (1920
    // - 480) * 960 / 1920 = 720.
    event.x = x * window.width / frame.width;
    event.y = (frame.height - y) * window.height / frame.height;
    TouchDispatcher::getInstance().post(event);
    return true;
}

void HostGlue::resignActive() {
    // The four life-cycle calls do nothing while no application exists, so the host may send them
    // before create().
    if (Application* app = Application::getInstance()) {
        app->applicationWillResignActive();
    }
}

void HostGlue::becomeActive() {
    if (Application* app = Application::getInstance()) {
        app->applicationDidBecomeActive();
    }
}

void HostGlue::enterBackground() {
    if (Application* app = Application::getInstance()) {
        app->applicationDidEnterBackground();
    }
}

void HostGlue::enterForeground() {
    if (Application* app = Application::getInstance()) {
        app->applicationWillEnterForeground();
    }
}

bool HostGlue::isQuitRequested() {
    return MainLoop::getInstance().isQuitRequested();
}

int HostGlue::exitCode() {
    return MainLoop::getInstance().getExitCode();
}

bool HostGlue::captureFrame(const std::string& path) {
    FrameCapture capture;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        capture = state().capture;
    }
    // The empty function counts as false and stops the && before the call.
    return capture && capture(path);
}

int HostGlue::errorCount() {
    ErrorCounter errors;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        errors = state().errors;
    }
    return errors ? errors() : 0;
}

HostGlue::RepeatedError HostGlue::repeatedError() {
    RepeatedErrorSource repeated;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        repeated = state().repeated;
    }
    return repeated ? repeated() : RepeatedError();
}

double HostGlue::animationInterval() {
    return MainLoop::getInstance().getAnimationInterval();
}

// Resets this file's state only: the application, the main loop and the file search keep theirs.
// The next create() therefore runs the start-up hook again in the same process.
void HostGlue::resetForTests() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().factory = nullptr;
    state().capture = nullptr;
    state().errors = nullptr;
    state().repeated = nullptr;
    state().reporter = nullptr;
    state().frameEnd = nullptr;
    state().runEnd = nullptr;
    state().config = nullptr;
    state().firstError = nullptr;
    state().viewFailure.clear();
    state().created = false;
    state().launched = false;
    state().fixedDelta = false;
}

}  // namespace engine
