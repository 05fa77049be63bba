// The host's native entries, called from Java through a real JVM, reaching the app.
#include "engine/jni/HostGlue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "engine/core/MainLoop.h"
#include "engine/core/Touch.h"
#include "engine/files/FileSearch.h"
#include "engine/jni/AppStart.h"
#include "engine/jni/EngineActivityNatives.h"
#include "engine/jni/Jni.h"
// javac's header for the host's EngineActivity: a native whose Java declaration differs
// from the entry above stops this file from compiling.
#include "org_engine_lib_EngineActivity.h"
#include "support/Jvm.h"

namespace {

// Drives the host's native entries on a real JVM and checks what arrives in the application, the
// main loop, the file search and the host's hooks. The fixture binds the entries to the Java
// class, then tests call them through the VM or directly as C functions. The application's
// callbacks and the start-up hook append words to gSteps, and engine log lines go to logLines(),
// so a test compares whole sequences and not just single effects. The glue, the application and
// the loop are process-wide, so each test starts from a reset and counts frames relative to the
// current number.
std::vector<std::string> gSteps;

// Turns each callback into one word in gSteps, so that the order of callbacks can be compared as a
// list.
class RecordingApp : public engine::Application {
public:
    bool applicationDidFinishLaunching() override {
        gSteps.push_back("launched");
        // A true answer lets nativeInit report JNI_TRUE, which the launch tests expect.
        return true;
    }
    void applicationDidEnterBackground() override { gSteps.push_back("background"); }
    void applicationWillEnterForeground() override { gSteps.push_back("foreground"); }
    void applicationWillResignActive() override { gSteps.push_back("resign"); }
    void applicationDidBecomeActive() override { gSteps.push_back("active"); }
    void initGLContextAttrs() override { gSteps.push_back("attrs"); }
};

}  // namespace

// The engine calls this hook, and this program supplies its body. A member of namespace engine
// cannot be defined inside an unnamed namespace, so that one is closed above and opened again
// below.
void engine::onAppStart() {
    engine::log("D/main: app start");
    gSteps.push_back("start");
    // The pointer is not kept here: the tests reach the object through Application::getInstance(),
    // and TearDown deletes it that way.
    new RecordingApp();
}

namespace {

constexpr const char* kActivity = "org/engine/lib/EngineActivity";

// Makes one registration entry from a name and a JNI signature. NATIVE(nativeInit, "(II)Z") gives
// the text "nativeInit", the signature and the address of
// Java_org_engine_lib_EngineActivity_nativeInit. The cast to void* drops the function's type, so a
// wrong signature text shows up at registration, not at compile time.
#define NATIVE(name, sig)                                                      \
    JNINativeMethod {                                                          \
        const_cast<char*>(#name), const_cast<char*>(sig),                      \
            reinterpret_cast<void*>(Java_org_engine_lib_EngineActivity_##name) \
    }

class HostGlueTest : public ::testing::Test {
protected:
    // The JVM must run before natives can be registered. A failed ASSERT here skips the test body,
    // but TearDown still runs.
    void SetUp() override {
        ASSERT_NE(zeltest::startJvm(zeltest::doublesJar()), nullptr);
        ASSERT_TRUE(zeltest::registerNatives(
            kActivity, {
                           NATIVE(nativeSetPaths, "(Ljava/lang/String;Ljava/lang/String;)V"),
                           NATIVE(nativeSetFixedDelta, "(Z)V"),
                           NATIVE(nativeOnCreate, "()V"),
                           NATIVE(nativeInit, "(II)Z"),
                           NATIVE(nativeRender, "()V"),
                           NATIVE(nativeOnResignActive, "()V"),
                           NATIVE(nativeOnBecomeActive, "()V"),
                           NATIVE(nativeOnEnterBackground, "()V"),
                           NATIVE(nativeOnEnterForeground, "()V"),
                           NATIVE(nativeIsQuitRequested, "()Z"),
                           NATIVE(nativeExitCode, "()I"),
                           NATIVE(nativeCaptureFrame, "(Ljava/lang/String;)Z"),
                           NATIVE(nativeErrorCount, "()I"),
                           NATIVE(nativeRepeatedErrorSeconds, "()D"),
                           NATIVE(nativeRepeatedErrorText, "()Ljava/lang/String;"),
                           NATIVE(nativeAnimationInterval, "()D"),
                           NATIVE(nativeLaunchReport, "()Ljava/lang/String;"),
                           NATIVE(nativeConfigReport, "()Ljava/lang/String;"),
                           NATIVE(nativeEndRun, "()V"),
                           NATIVE(nativeFrameCount, "()J"),
                           NATIVE(nativeTouch, "(IIFF)Z"),
                       }));
        zeltest::clearRecorder();
        engine::HostGlue::resetForTests();
        gSteps.clear();
        engine::setLogSink([](const std::string& line) { logLines().push_back(line); });
        // Cleared after the sink is in place, so a test's first line is at index 0.
        logLines().clear();
    }

    // The sink goes first, so that nothing logged while the application is deleted or the glue
    // reset lands in logLines(). Deleting is a no-op for tests that made no application.
    void TearDown() override {
        engine::setLogSink(nullptr);
        delete engine::Application::getInstance();
        engine::HostGlue::resetForTests();
    }

    // A static function rather than a member, because the log sink is a lambda without captures
    // and has no fixture object to reach.
    static std::vector<std::string>& logLines() {
        static std::vector<std::string> lines;
        return lines;
    }

    // Calls a static of the activity through the VM, as the Java host does.
    static jboolean callBoolean(const char* name, const char* sig, ...) {
        engine::JniMethodInfo info;
        EXPECT_TRUE(engine::Jni::getStaticMethodInfo(info, kActivity, name, sig)) << name;
        va_list args;
        va_start(args, sig);
        // The variable arguments go on unchecked; the JVM reads them as `sig` describes, so their
        // number and types must match it.
        const jboolean r = info.env->CallStaticBooleanMethodV(info.classID, info.methodID, args);
        va_end(args);
        // Comes straight after the call, because most JNI functions may not be called while an
        // exception is pending.
        EXPECT_FALSE(engine::Jni::clearException(info.env, name));
        engine::Jni::release(info);
        return r;
    }

    // Passes no arguments on, so `sig` must be one without parameters.
    static void callVoid(const char* name, const char* sig = "()V") {
        EXPECT_TRUE(zeltest::callStatic(kActivity, name, sig)) << name;
    }
};

// With a size the host's view is made before the launch; without one (or with a zero
// side) the factory is not asked and the app launches to make its own.
TEST_F(HostGlueTest, InitMakesTheViewOnlyWhenSized) {
    struct Case {
        int width, height;
        bool factoryCalled;
    };
    // Both sides must be above zero for the factory to be asked: 800x0 and -1x480 count as
    // unsized, just like 0x0.
    const Case cases[] = {{800, 480, true}, {0, 0, false}, {800, 0, false}, {-1, 480, false}};
    for (const Case& c : cases) {
        // Without the reset the next row's nativeInit would count as a second launch and be
        // refused.
        engine::HostGlue::resetForTests();
        delete engine::Application::getInstance();
        gSteps.clear();
        engine::HostGlue::setGlViewFactory([](int w, int h) {
            gSteps.push_back("view " + std::to_string(w) + "x" + std::to_string(h));
            return true;
        });
        EXPECT_EQ(callBoolean("nativeInit", "(II)Z", c.width, c.height), JNI_TRUE);
        // No nativeOnCreate came before, so nativeInit has to run the start-up hook itself. For
        // 800x480 the full list is start, attrs, view 800x480, launched; the unsized rows lack the
        // view step.
        std::vector<std::string> expected = {"start", "attrs"};
        if (c.factoryCalled) {
            expected.push_back("view " + std::to_string(c.width) + "x" + std::to_string(c.height));
        }
        expected.push_back("launched");
        EXPECT_EQ(gSteps, expected) << c.width << "x" << c.height;
    }
}

// The start-up hook runs once, from the create entry, with its "main" line; the launch
// happens once even when the host asks twice.
TEST_F(HostGlueTest, StartAndLaunchHappenOnce) {
    callVoid("nativeOnCreate");
    callVoid("nativeOnCreate");
    EXPECT_EQ(gSteps, (std::vector<std::string>{"start", "attrs"}));
    EXPECT_EQ(callBoolean("nativeInit", "(II)Z", 0, 0), JNI_TRUE);
    EXPECT_EQ(callBoolean("nativeInit", "(II)Z", 0, 0), JNI_FALSE);
    EXPECT_EQ(gSteps, (std::vector<std::string>{"start", "attrs", "launched"}));
    // An ASSERT, because the next lines index into the list.
    ASSERT_GE(logLines().size(), 2u);
    EXPECT_EQ(logLines()[0], "D/main: app start");
    EXPECT_EQ(logLines()[1], "host: launch asked for a second time; ignored");
}

// The launch report is what the app's reporter says, or why the host's own view failed: a
// view that cannot be made (or no factory) fails the launch, which then does not happen.
TEST_F(HostGlueTest, LaunchReportTellsWhyNoScriptRan) {
    JNIEnv* env = zeltest::env();
    auto report = [env] {
        // Called directly, so there is no class to pass; null stands in its place.
        jstring text = Java_org_engine_lib_EngineActivity_nativeLaunchReport(env, nullptr);
        const std::string value = engine::Jni::jstringToString(env, text);
        // The test does not return to Java between calls, so local references would pile up if
        // they were not deleted here.
        env->DeleteLocalRef(text);
        return value;
    };
    EXPECT_EQ(report(), "");  // no reporter: nothing to say
    struct Case {
        const char* what;
        bool factory, viewMade;
        const char* expected;
        bool launches;
    };
    // The reporter is set in every row, so the two failing rows also show that the view's failure
    // takes precedence over the reporter's text.
    const Case cases[] = {
        {"view made, app reports", true, true, "main.lua not found", true},
        {"view refused", true, false, "the host's 320x240 GL view could not be made", false},
        {"no factory", false, false, "the host's 320x240 GL view could not be made", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last row sets no factory and relies on this reset to drop the one from the row
        // before.
        engine::HostGlue::resetForTests();
        delete engine::Application::getInstance();
        gSteps.clear();
        if (c.factory) {
            const bool made = c.viewMade;
            engine::HostGlue::setGlViewFactory([made](int, int) { return made; });
        }
        engine::HostGlue::setLaunchReporter([] { return std::string("main.lua not found"); });
        // A real size is needed here: with 0x0 the factory would not be asked and the launch would
        // go ahead.
        EXPECT_EQ(callBoolean("nativeInit", "(II)Z", 320, 240), c.launches ? JNI_TRUE : JNI_FALSE);
        EXPECT_EQ(report(), c.expected);
        // When the view fails, the last step is "attrs" from the start-up.
        EXPECT_EQ(gSteps.back() == "launched", c.launches);
    }
}

// The four lifecycle entries reach the application's callbacks, in the order sent.
TEST_F(HostGlueTest, LifecycleEntriesReachTheApplicationInOrder) {
    callVoid("nativeOnCreate");
    // Drops "start" and "attrs". The application exists now but has not been launched, and the
    // lifecycle entries reach it all the same.
    gSteps.clear();
    callVoid("nativeOnResignActive");
    callVoid("nativeOnEnterBackground");
    callVoid("nativeOnEnterForeground");
    callVoid("nativeOnBecomeActive");
    EXPECT_EQ(gSteps, (std::vector<std::string>{"resign", "background", "foreground", "active"}));
}

// Without an application the entries do nothing and the launch reports failure.
TEST_F(HostGlueTest, EntriesWithoutApplicationAreHarmless) {
    callVoid("nativeOnEnterBackground");
    EXPECT_TRUE(gSteps.empty());
    // Unlike nativeInit, this entry does not run the start-up hook to make an application.
    EXPECT_EQ(engine::Application::getInstance(), nullptr);
}

// Paths, fixed delta, frames, quit, capture and error count pass through the entries.
TEST_F(HostGlueTest, HostServicesPassThrough) {
    // The file search is a singleton, and the exact list of search paths below needs it empty of
    // earlier entries.
    engine::FileSearch::getInstance().reset();
    JNIEnv* env = zeltest::env();
    jstring root = engine::Jni::newStringUTF(env, "/games/demo");
    jstring writable = engine::Jni::newStringUTF(env, "/tmp/w");
    EXPECT_TRUE(zeltest::callStatic(kActivity, "nativeSetPaths",
                                    "(Ljava/lang/String;Ljava/lang/String;)V", root, writable));
    const auto& files = engine::FileSearch::getInstance();
    // The missing trailing slash is added, and src/ below the root becomes the second search path.
    EXPECT_EQ(files.getResourceRoot(), "/games/demo/");
    EXPECT_EQ(files.getSearchPaths(),
              (std::vector<std::string>{"/games/demo/", "/games/demo/src/"}));
    EXPECT_EQ(files.getWritablePath(), "/tmp/w/");

    engine::MainLoop& loop = engine::MainLoop::getInstance();
    loop.setAnimationInterval(1.0 / 30.0);
    EXPECT_TRUE(zeltest::callStatic(kActivity, "nativeSetFixedDelta", "(Z)V", JNI_TRUE));
    const uint64_t before = loop.getFrameCount();
    callVoid("nativeRender");
    callVoid("nativeRender");
    EXPECT_EQ(loop.getFrameCount(), before + 2);
    // With the fixed delta on, a frame lasts the animation interval, 1/30 s, however quickly the
    // two renders follow each other.
    EXPECT_FLOAT_EQ(loop.getDeltaTime(), static_cast<float>(1.0 / 30.0));

    EXPECT_EQ(callBoolean("nativeIsQuitRequested", "()Z"), JNI_FALSE);
    loop.quit(7);
    EXPECT_EQ(callBoolean("nativeIsQuitRequested", "()Z"), JNI_TRUE);
    EXPECT_EQ(Java_org_engine_lib_EngineActivity_nativeExitCode(env, nullptr), 7);
    EXPECT_DOUBLE_EQ(Java_org_engine_lib_EngineActivity_nativeAnimationInterval(env, nullptr),
                     1.0 / 30.0);

    // Holds a three-byte and a four-byte UTF-8 character. JNI's modified UTF-8 writes the
    // four-byte kind as two surrogates of three bytes each, so the path comes back unchanged only
    // if the engine's own conversion is used both ways.
    const std::string shotPath = "/tmp/shots/\xE5\xB8\xA7 \xF0\x9F\x98\x80.png";
    jstring path = engine::Jni::newStringUTF(env, shotPath);
    // With no capture function set, the entry answers false.
    EXPECT_EQ(callBoolean("nativeCaptureFrame", "(Ljava/lang/String;)Z", path), JNI_FALSE);
    std::string captured;
    // The function refers to the local `captured`, so it must not be called after this test's body
    // ends.
    engine::HostGlue::setFrameCapture([&](const std::string& p) {
        captured = p;
        return true;
    });
    EXPECT_EQ(callBoolean("nativeCaptureFrame", "(Ljava/lang/String;)Z", path), JNI_TRUE);
    EXPECT_EQ(captured, shotPath);

    EXPECT_EQ(Java_org_engine_lib_EngineActivity_nativeErrorCount(env, nullptr), 0);
    engine::HostGlue::setErrorCounter([] { return 3; });
    EXPECT_EQ(Java_org_engine_lib_EngineActivity_nativeErrorCount(env, nullptr), 3);
    EXPECT_EQ(Java_org_engine_lib_EngineActivity_nativeRepeatedErrorSeconds(env, nullptr), 0.0);
    // One source feeds both entries: the seconds and the text come from the same RepeatedError.
    engine::HostGlue::setRepeatedErrorSource([] {
        return engine::HostGlue::RepeatedError{"main.lua:2: \xE5\xB8\xA7 failed", 2.5};
    });
    EXPECT_EQ(Java_org_engine_lib_EngineActivity_nativeRepeatedErrorSeconds(env, nullptr), 2.5);
    jstring repeated = Java_org_engine_lib_EngineActivity_nativeRepeatedErrorText(env, nullptr);
    EXPECT_EQ(engine::Jni::jstringToString(env, repeated), "main.lua:2: \xE5\xB8\xA7 failed");
    env->DeleteLocalRef(repeated);
    env->DeleteLocalRef(root);
    env->DeleteLocalRef(writable);
    env->DeleteLocalRef(path);
}

// A touch of the view (pixels from the top-left) reaches touch listeners in the next frame in
// design units from the bottom-left; unknown action codes and a window without a size are
// refused; the frame-end and run-end hooks run where the host calls them.
TEST_F(HostGlueTest, TouchesAndFrameHooks) {
    engine::MainLoop& loop = engine::MainLoop::getInstance();
    loop.startAnimation();
    // The window has twice the design size, so the touch at pixel (100, 60) becomes x = 100 / 2 =
    // 50 and, with y turned over, 180 - 60 / 2 = 150.
    loop.setFrameSize(engine::Size{640.0f, 360.0f});
    loop.setWinSize(engine::Size{320.0f, 180.0f});
    std::vector<std::string> got;
    const auto listener =
        engine::TouchDispatcher::getInstance().addListener([&](const engine::TouchEvent& t) {
            char line[96];
            std::snprintf(line, sizeof line, "%s %d %.1f %.1f frame %llu",
                          engine::TouchDispatcher::phaseName(t.phase), t.id,
                          static_cast<double>(t.x), static_cast<double>(t.y),
                          static_cast<unsigned long long>(loop.getFrameCount()));
            got.push_back(line);
        });
    int frameEnds = 0;
    int runEnds = 0;
    engine::HostGlue::setFrameEndHook([&] { ++frameEnds; });
    engine::HostGlue::setRunEndHook([&] { ++runEnds; });
    JNIEnv* env = zeltest::env();
    struct Case {
        int action;
        bool accepted;
    };
    // The codes are those of Android's MotionEvent: 0 down, 2 move, 1 up, 3 cancel. They arrive as
    // began, moved, ended and cancelled.
    for (const Case c : {Case{0, true}, Case{2, true}, Case{1, true}, Case{3, true}, Case{4, false},
                         Case{-1, false}}) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(Java_org_engine_lib_EngineActivity_nativeTouch(env, nullptr, c.action, 7, 100.0f,
                                                                 60.0f),
                  c.accepted ? JNI_TRUE : JNI_FALSE);
    }
    EXPECT_TRUE(got.empty()) << "delivered in the frame, not in the call";
    // The loop raises its count before it delivers touches, so listeners already see the new
    // frame's number.
    const uint64_t next = loop.getFrameCount() + 1;
    callVoid("nativeRender");
    const std::string at = " 7 50.0 150.0 frame " + std::to_string(next);
    // All four accepted touches arrive in one frame in the order sent, and the two refused ones
    // leave no trace.
    EXPECT_EQ(got, (std::vector<std::string>{"began" + at, "moved" + at, "ended" + at,
                                             "cancelled" + at}));
    EXPECT_EQ(frameEnds, 1);
    EXPECT_EQ(Java_org_engine_lib_EngineActivity_nativeFrameCount(env, nullptr),
              static_cast<jlong>(next));
    callVoid("nativeEndRun");
    EXPECT_EQ(runEnds, 1);

    // Action 0 was accepted above, so the refusal now comes from the empty window, which gives no
    // scale to convert with.
    loop.setFrameSize(engine::Size{0.0f, 0.0f});
    EXPECT_EQ(Java_org_engine_lib_EngineActivity_nativeTouch(env, nullptr, 0, 1, 1.0f, 1.0f),
              JNI_FALSE);
    // The dispatcher outlives this test and the listener refers to the local `got`, so it must be
    // removed before the body ends.
    engine::TouchDispatcher::getInstance().removeListener(listener);
}

// JNI_OnLoad keeps the VM and asks for JNI 1.6.
TEST_F(HostGlueTest, OnLoadKeepsTheVm) {
    JavaVM* vm = engine::Jni::getJavaVM();
    // Cleared first, so that the check below can pass only if JNI_OnLoad stores the VM itself.
    // That call also puts back the pointer later tests need.
    engine::Jni::setJavaVM(nullptr);
    EXPECT_EQ(JNI_OnLoad(vm, nullptr), JNI_VERSION_1_6);
    EXPECT_EQ(engine::Jni::getJavaVM(), vm);
}

}  // namespace
