// The notch questions asked of the engine's Java activity (recording doubles).
#include "engine/jni/Device.h"

#include <gtest/gtest.h>

#include "support/Jvm.h"

namespace {

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(zeltest::startJvm(zeltest::doublesJar()), nullptr);
        zeltest::clearRecorder();
    }
};

// The flag is Java's answer; the size takes width from element 1 and height from
// element 0, and an array that is null or shorter than two gives (0, 0).
TEST_F(DeviceTest, NotchAnswersComeFromJava) {
    EXPECT_FALSE(engine::Device::hasNotchInScreen());
    zeltest::setAnswerBool("EngineActivity.hasNotchInScreen", true);
    EXPECT_TRUE(engine::Device::hasNotchInScreen());

    struct Case {
        const char* name;
        std::vector<int> answer;
        bool null;
        float width, height;
    };
    const Case cases[] = {
        {"height then width", {80, 32}, false, 32, 80},
        {"extra elements", {10, 20, 30}, false, 20, 10},
        {"one element", {80}, false, 0, 0},
        {"empty", {}, false, 0, 0},
        {"null", {}, true, 0, 0},
    };
    for (const Case& c : cases) {
        if (c.null) {
            zeltest::setAnswerNull("EngineActivity.getNotchSize");
        } else {
            zeltest::setAnswer("EngineActivity.getNotchSize", c.answer);
        }
        const engine::Size size = engine::Device::getNotchSize();
        EXPECT_EQ(size.width, c.width) << c.name;
        EXPECT_EQ(size.height, c.height) << c.name;
    }
    const auto calls = zeltest::recordedCalls();
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0], "EngineActivity.hasNotchInScreen()");
    EXPECT_EQ(calls[2], "EngineActivity.getNotchSize()");
}

// The network status is Java's answer, asked afresh on every call; anything but the three
// known texts, null included, is "none".
TEST_F(DeviceTest, NetworkStatusComesFromJavaEachTime) {
    EXPECT_EQ(engine::Device::getNetworkStatus(), "wifi");
    struct Case {
        const char* answer;
        const char* status;
    };
    const Case cases[] = {
        {"mobile", "mobile"}, {"none", "none"}, {"wifi", "wifi"},
        {"WIFI", "none"},     {"", "none"},     {nullptr, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer != nullptr ? c.answer : "null");
        if (c.answer != nullptr) {
            zeltest::setAnswer("EngineActivity.getNetworkStatus", std::string(c.answer));
        } else {
            zeltest::setAnswerNull("EngineActivity.getNetworkStatus");
        }
        EXPECT_EQ(engine::Device::getNetworkStatus(), c.status);
    }
    EXPECT_EQ(zeltest::recordedCalls().size(), 7u);
}

}  // namespace
