// The application delegate's background and foreground transitions pause and resume the
// voice bridge without touching its engine.
#include "AppDelegate.h"
#include "sdk/AgoraTestSupport.h"

using zelframe::AppDelegate;
using zeltest::AgoraLuaTest;

using zelframe::AgoraManager;

namespace {

TEST_F(AgoraLuaTest, BackgroundAndForegroundPauseAndResume) {
    setUpEngine();
    AgoraManager* voice = AgoraManager::getInstance();
    AppDelegate app;
    EXPECT_FALSE(voice->isPaused());
    app.applicationDidEnterBackground();
    EXPECT_TRUE(voice->isPaused());
    app.applicationWillEnterForeground();
    EXPECT_FALSE(voice->isPaused());
    EXPECT_TRUE(voice::Simulation::callLog().empty());
    EXPECT_EQ(run("return sdk():callfunc(1401)"), std::vector<std::string>{"true"});
}

}  // namespace
