#pragma once

#include "sdk/SdkTestSupport.h"
#include "sdk/agorasdk/AgoraManager.h"
#include "voice/Simulation.h"

using zelframe::AgoraManager;

namespace zeltest {

/// SdkLuaTest with the voice bridge put back to "no engine" and the call log emptied around
/// each test, so every test starts as a fresh process would.
class AgoraLuaTest : public SdkLuaTest {
protected:
    void SetUp() override {
        SdkLuaTest::SetUp();
        AgoraManager::getInstance()->releaseEngine();
        voice::Simulation::clearCallLog();
    }
    void TearDown() override {
        AgoraManager::getInstance()->releaseEngine();
        voice::Simulation::clearCallLog();
        SdkLuaTest::TearDown();
    }

    /// Gives the bridge an engine through the scripts' own call, then empties the call log.
    static void setUpEngine(const std::string& appId = "demo-app") {
        ASSERT_EQ(run("sdk():callfunc(1412, '" + appId + "')"), std::vector<std::string>{});
        ASSERT_EQ(run("return sdk():callfunc(1401)"), std::vector<std::string>{"true"});
        voice::Simulation::clearCallLog();
    }
};

}  // namespace zeltest
