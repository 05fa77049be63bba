// The "method not found" paths: against Java classes without their methods every call does
// nothing, returns its stated default, and leaves no Java exception behind.
#include "sdk/SdkTestSupport.h"
#include "support/Jvm.h"
#include "zel/build_settings.h"

using zeltest::SdkLuaTest;

namespace {

using V = std::vector<std::string>;

// Runs script calls against Java classes that lack the looked-up methods and checks what the
// scripts get back. The fixture brings up a JVM with the bare classes before the usual Lua setup;
// one table then pairs each call with its expected results, checking after every row for a
// leftover Java exception.
class SdkBridgesBare : public SdkLuaTest {
protected:
    void SetUp() override {
        ASSERT_NE(zeltest::startJvm(zeltest::bareDoublesJar()), nullptr);
        SdkLuaTest::SetUp();
    }
};

TEST_F(SdkBridgesBare, MissingMethodsGiveTheDefaults) {
    // An empty list means no return value at all, not nil. Parentheses around invoke keep only its
    // first result, the success flag.
    const std::vector<std::pair<std::string, V>> cases = {
        {"sdk():callfunc(1103, 1, 2)", {"false"}},
        {"sdk():callfunc(1106)", {"'" ZEL_PUSH_FALLBACK_CLIENT_ID "'"}},
        {"sdk():callfunc(1107, 't')", {"0"}},
        {"sdk():callfunc(1108, 'a', 'b', 1)", {"false"}},
        {"sdk():callfunc(1101)", {}},
        {"sdk():callfunc(1104, 'a')", {}},
        {"sdk():callfunc(1305)", {}},
        {"sdk():callfunc(1309)", {}},
        {"sdk():callfunc(1302, 1)", {}},
        {"sdk():callfunc(1306, 1, 2)", {}},
        {"sdk():callfunc(101, 'u', 'p')", {}},
        {"sdk():callfunc(104, 'a', 'b', 'c')", {}},
        // Nothing was sent, so invoke does not report success.
        {"(sdk():invoke('login', '[\"u\",\"p\"]'))", {"false"}},
        {"(sdk():invoke('getSmsCaptcha', '[\"1\"]'))", {"false"}},
        {"(sdk():invoke('getSmsCaptcha', '[\"1\",\"2\"]'))", {"false"}},
        {"(sdk():invoke('loginByHistory', ''))", {"false"}},
        {"(sdk():invoke('checkAccountExist', '[\"u\"]'))", {"false"}},
        {"(sdk():invoke('test', '[\"a\",\"b\"]'))", {"false"}},
        {"(sdk():invoke('third_login', ''))", {"false"}},
        {"(sdk():invoke('third_switchAccount', ''))", {"false"}},
        {"(sdk():invoke('third_quitgame', ''))", {"false"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run("return " + c.first), c.second) << c.first;
        // A failed JNI method lookup leaves an error pending, and most JNI calls are not allowed
        // until it is cleared; checking per row names the call that left it.
        EXPECT_FALSE(zeltest::env()->ExceptionCheck()) << c.first;
    }
    EXPECT_TRUE(zeltest::recordedCalls().empty());
}

}  // namespace
