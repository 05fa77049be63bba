// Tests of the app activity's natives against the Java doubles: orientation, debug flag, notch.
#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

#include "AppDelegate.h"
#include "ConfigParser.h"
#include "engine/core/MainLoop.h"
#include "engine/files/FileSearch.h"
#include "engine/gl/GlSurface.h"
#include "engine/jni/Jni.h"
#include "engine/script/ScriptEngine.h"
#include "support/Jvm.h"
#include "support/TempDir.h"

using zelframe::AppDelegate;
using zelframe::ConfigParser;

extern "C" {
jboolean Java_com_tarnwell_zel_AppActivity_nativeIsLandScape(JNIEnv*, jclass);
jboolean Java_com_tarnwell_zel_AppActivity_nativeIsDebug(JNIEnv*, jclass);
}

namespace {

using zeltest::TempDir;

class AppActivityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(zeltest::startJvm(zeltest::doublesJar()), nullptr);
        ASSERT_TRUE(zeltest::registerNatives(
            "com/tarnwell/zel/AppActivity",
            {{const_cast<char*>("nativeIsLandScape"), const_cast<char*>("()Z"),
              reinterpret_cast<void*>(Java_com_tarnwell_zel_AppActivity_nativeIsLandScape)},
             {const_cast<char*>("nativeIsDebug"), const_cast<char*>("()Z"),
              reinterpret_cast<void*>(Java_com_tarnwell_zel_AppActivity_nativeIsDebug)}}));
        zeltest::clearRecorder();
        ConfigParser::purge();
        auto& files = engine::FileSearch::getInstance();
        files.reset();
        files.setResourceRoot(game.str());
        files.setSearchPaths({game.dir()});
        files.setWritablePath(writable.str());
    }
    void TearDown() override {
        ConfigParser::purge();
        engine::MainLoop& loop = engine::MainLoop::getInstance();
        delete loop.getGlSurface();
        loop.setGlSurface(nullptr);
    }

    // Asks through org.zel.testing.Trigger, on the calling thread or a new Java thread.
    static bool ask(const char* name, bool newThread) {
        engine::JniMethodInfo info;
        EXPECT_TRUE(
            engine::Jni::getStaticMethodInfo(info, "org/zel/testing/Trigger", name, "(Z)Z"));
        const jboolean answer = info.env->CallStaticBooleanMethod(info.classID, info.methodID,
                                                                  newThread ? JNI_TRUE : JNI_FALSE);
        EXPECT_FALSE(engine::Jni::clearException(info.env, name));
        engine::Jni::release(info);
        return answer == JNI_TRUE;
    }

    TempDir game;
    TempDir writable;
};

// Java asks the landscape question from a thread of its own: with no config.json the answer
// is the default, true; a config.json in the writable directory is read on that first use.
TEST_F(AppActivityTest, LandscapeFromJavaThreads) {
    EXPECT_TRUE(ask("isLandScape", true));
    ConfigParser::purge();
    writable.write("config.json", R"({"init_cfg":{"isLandscape":false}})");
    EXPECT_FALSE(ask("isLandScape", true));
    EXPECT_FALSE(ask("isLandScape", false));
}

// The debug question is true in every build, from any thread.
TEST_F(AppActivityTest, DebugIsAlwaysTrue) {
    EXPECT_TRUE(ask("isDebug", false));
    EXPECT_TRUE(ask("isDebug", true));
}

// Without a host view the launch asks Java about the notch: width from element 1, height
// from element 0; a short array leaves (0, 0).
TEST_F(AppActivityTest, OwnViewTakesTheNotchFromJava) {
    struct Case {
        std::vector<int> answer;
        float width;
        float height;
    };
    for (const Case& c : {Case{{80, 40}, 40.0f, 80.0f}, Case{{80}, 0.0f, 0.0f}}) {
        SCOPED_TRACE(c.answer.size());
        TearDown();
        engine::ScriptEngine::getInstance().reset();
        zeltest::setAnswerBool("EngineActivity.hasNotchInScreen", true);
        zeltest::setAnswer("EngineActivity.getNotchSize", c.answer);
        AppDelegate app;
        app.applicationDidFinishLaunching();
        engine::MainLoop& loop = engine::MainLoop::getInstance();
        EXPECT_TRUE(loop.hasNotchInScreen());
        EXPECT_FLOAT_EQ(loop.getNotchSize().width, c.width);
        EXPECT_FLOAT_EQ(loop.getNotchSize().height, c.height);
        ASSERT_NE(loop.getGlSurface(), nullptr);
        EXPECT_EQ(loop.getGlSurface()->getViewName(), "orvandel");
    }
}

}  // namespace
