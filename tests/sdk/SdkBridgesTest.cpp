// The bridges against the recording Java doubles in a real JVM: every invoke row and call
// id reaches the right Java method with the right arguments, and results posted from Java
// threads reach the Lua handlers on the main thread.
#include <chrono>
#include <thread>

#include "engine/jni/Jni.h"
#include "sdk/SdkHelperNatives.h"
#include "sdk/SdkTestSupport.h"
#include "support/Jvm.h"

using zelframe::TYPE_AMAP_RESULT;
using zelframe::TYPE_RESULT;
using zeltest::SdkLuaTest;

namespace {

using V = std::vector<std::string>;

class SdkBridges : public SdkLuaTest {
protected:
    void SetUp() override {
        ASSERT_NE(zeltest::startJvm(zeltest::doublesJar()), nullptr);
        ASSERT_TRUE(zeltest::registerSdkResultNatives(
            Java_com_tarnwell_zel_SdkHelper_onExcuteResult,
            Java_com_tarnwell_zel_SdkHelper_onExcuteHandlerResult));
        zeltest::clearRecorder();
        SdkLuaTest::SetUp();
    }

    // Calls made while running `code`, and no Java exception left behind.
    static V callsOf(const std::string& code, V* values = nullptr) {
        zeltest::clearRecorder();
        V result = run(code);
        if (values != nullptr) {
            *values = result;
        }
        EXPECT_FALSE(zeltest::env()->ExceptionCheck());
        return zeltest::recordedCalls();
    }

    static size_t pending() {
        return engine::MainLoop::getInstance().getScheduler().pendingFunctionCount();
    }
};

struct InvokeCase {
    const char* method;
    const char* params;
    bool result;
    V calls;
};

// Each row with its Java call; exact, case-sensitive names; short lists call nothing.
TEST_F(SdkBridges, InvokeTableRowByRow) {
    const std::vector<InvokeCase> cases = {
        {"login", R"(["u","p"])", true, {"TwsdkHelper.login(u,p)"}},
        {"login", R"([1,"u","p"])", true, {"TwsdkHelper.login(u,p)"}},
        {"login", R"(["u","p","x"])", true, {"TwsdkHelper.login(u,p)"}},
        {"login",
         "[\"\xe7\x94\xa8\xe6\x88\xb7\",\"\xf0\x9f\x94\x91\"]",
         true,
         {"TwsdkHelper.login(\xe7\x94\xa8\xe6\x88\xb7,\xf0\x9f\x94\x91)"}},
        {"login", R"(["u"])", false, {}},
        {"login", "not json", false, {}},
        {"loginByHistory", "whatever", true, {"TwsdkHelper.loginByHistory()"}},
        {"checkAccountExist", R"(["a"])", true, {"TwsdkHelper.checkAccountExist(a)"}},
        {"checkAccountExist", "[]", false, {}},
        {"register", R"(["a","b"])", true, {"TwsdkHelper.register(a,b)"}},
        {"registerBySmsCaptcha", R"(["a","b"])", true, {"TwsdkHelper.registerBySmsCaptcha(a,b)"}},
        {"test", R"(["a","b"])", true, {"TwsdkHelper.twsdk_test(a,b)"}},
        {"getSmsCaptcha", R"(["138"])", true, {"TwsdkHelper.getSmsCaptcha(138)"}},
        {"getSmsCaptcha", R"(["138","bind"])", true, {"TwsdkHelper.getSmsCaptcha(138,bind)"}},
        {"getSmsCaptcha", R"(["a","b","c"])", false, {}},
        {"getSmsCaptcha", "[]", false, {}},
        {"bindMobile", R"(["138","1234"])", true, {"TwsdkHelper.bindMobile(138,1234)"}},
        {"third_login", "", true, {"Qh360SdkHelper.doSdkLogin(true)"}},
        {"third_login", "[]", true, {"Qh360SdkHelper.doSdkLogin(true)"}},
        {"third_login", "[false]", true, {"Qh360SdkHelper.doSdkLogin(false)"}},
        {"third_login", "[true,false]", true, {"Qh360SdkHelper.doSdkLogin(true)"}},
        {"third_login", "[0]", true, {"Qh360SdkHelper.doSdkLogin(false)"}},
        {"third_login", R"(["true"])", true, {"Qh360SdkHelper.doSdkLogin(false)"}},
        {"third_switchAccount", "[false]", true, {"Qh360SdkHelper.doSdkSwitchAccount(false)"}},
        {"third_switchAccount", "{}", true, {"Qh360SdkHelper.doSdkSwitchAccount(true)"}},
        {"third_quitgame", "", true, {"Qh360SdkHelper.doQuitGame()"}},
        {"Login", R"(["u","p"])", false, {}},
        {"LOGINBYHISTORY", "", false, {}},
        {"third_Login", "", false, {}},
        {"login ", R"(["u","p"])", false, {}},
        {"", "", false, {}},
        {"reportLog", R"(["x"])", false, {}},
    };
    for (const InvokeCase& c : cases) {
        V values;
        const V calls = callsOf(
            std::string("return sdk():invoke('") + c.method + "', [==[" + c.params + "]==])",
            &values);
        EXPECT_EQ(calls, c.calls) << c.method << " " << c.params;
        ASSERT_FALSE(values.empty());
        EXPECT_EQ(values[0], c.result ? "true" : "false") << c.method << " " << c.params;
    }
}

struct CallCase {
    const char* args;
    V values;
    V calls;
};

// Every call id of every block, with the argument reading rules (integers cut toward
// zero, numeric strings, Lua truth, nil and absent as "", numbers as text).
TEST_F(SdkBridges, CallfuncIdsReachTheirJavaMethods) {
    const std::vector<CallCase> cases = {
        {"101, 'u', 'p'", {}, {"TwsdkHelper.login(u,p)"}},
        {"101", {}, {"TwsdkHelper.login(,)"}},
        {"'101', 'u', 7", {}, {"TwsdkHelper.login(u,7)"}},
        {"101.9, 'u', 'p'", {}, {"TwsdkHelper.login(u,p)"}},
        {"102, 'a'", {}, {"TwsdkHelper.checkAccountExist(a)"}},
        {"102, {}", {}, {"TwsdkHelper.checkAccountExist()"}},
        {"103, 'a', 'b'", {}, {"TwsdkHelper.register(a,b)"}},
        {"104, 'x'", {}, {"TwsdkHelper.event(x)"}},
        {"104, 'x', nil", {}, {"TwsdkHelper.event(x,)"}},
        {"104, 'x', 'y'", {}, {"TwsdkHelper.event(x,y)"}},
        {"104, 'x', 'y', 'z'", {}, {"TwsdkHelper.event(x,y,z)"}},
        {"104, 'x', nil, nil", {}, {"TwsdkHelper.event(x,,)"}},
        {"105, 'x'", {}, {"TwsdkHelper.event(log,x)"}},
        {"106, 1.5", {}, {"TwsdkHelper.setAppVersion(1.5)"}},
        {"1101", {}, {"PushReceiver.turnOnPush()"}},
        {"1102", {}, {"PushReceiver.turnOffPush()"}},
        {"1103, 22, '8'", {"true"}, {"PushReceiver.setSilentTime(22,8)"}},
        {"1104, 'al'", {}, {"PushReceiver.bindAlias(al)"}},
        {"1104, nil", {}, {"PushReceiver.bindAlias()"}},
        {"1105, 'al'", {}, {"PushReceiver.unBindAlias(al)"}},
        {"1106", {"'double-client-id'"}, {"PushReceiver.getClientId()"}},
        {"1107, 'a,b'", {"1"}, {"PushReceiver.setTag(a,b)"}},
        {"1108, 't', 'm', 3.7", {"true"}, {"PushReceiver.sendFeedbackMessage(t,m,3)"}},
        {"1301", {}, {"AMapHelper.initLocation()"}},
        {"1302", {}, {"AMapHelper.showMapView(0)"}},
        {"1302, 2.9", {}, {"AMapHelper.showMapView(2)"}},
        {"1302, -2.9", {}, {"AMapHelper.showMapView(-2)"}},
        {"1302, 'x'", {}, {"AMapHelper.showMapView(0)"}},
        {"1303", {}, {"AMapHelper.removeMapView()"}},
        {"1304", {}, {"AMapHelper.hideMapView()"}},
        {"1305", {"'{}'"}, {"AMapHelper.getMyLocationInfo()"}},
        {"1306, 31.5, 121.25", {}, {"AMapHelper.moveCamera(31.5,121.25,0.0,0.0,0.0)"}},
        {"1306, 1, 2, 3.5, 4, 5", {}, {"AMapHelper.moveCamera(1.0,2.0,3.5,4.0,5.0)"}},
        {"1307, 4, 'd'", {}, {"AMapHelper.setData(4,d)"}},
        {"1308, 9", {}, {"AMapHelper.getMapScreenShot(9)"}},
        {"1309", {"false"}, {"AMapHelper.getActivityMode()"}},
        {"1310, true", {}, {"AMapHelper.setActivityMode(true)"}},
        {"1310, 0", {}, {"AMapHelper.setActivityMode(true)"}},
        {"1310, nil", {}, {"AMapHelper.setActivityMode(false)"}},
        {"1310", {}, {"AMapHelper.setActivityMode(false)"}},
        {"1311, 5", {}, {"AMapHelper.locationUser(5)"}},
        {"1312", {}, {"AMapHelper.locationSelf()"}},
        {"1313, 'hi'", {}, {"AMapHelper.showToastInfo(hi)"}},
        {"107", {}, {}},
        {"1100", {}, {}},
        {"1420", {}, {}},
        {"1401, 'x'", {"false"}, {}},  // the voice bridge: no engine yet, and no Java call
    };
    for (const CallCase& c : cases) {
        V values;
        const V calls = callsOf(std::string("return sdk():callfunc(") + c.args + ")", &values);
        EXPECT_EQ(calls, c.calls) << c.args;
        EXPECT_EQ(values, c.values) << c.args;
    }
}

// What the Java side answers comes back as it is: null texts, other booleans and ints.
TEST_F(SdkBridges, JavaAnswersAndNulls) {
    zeltest::clearRecorder();
    zeltest::setAnswerNull("PushReceiver.getClientId");
    zeltest::setAnswerNull("AMapHelper.getMyLocationInfo");
    zeltest::setAnswerBool("PushReceiver.setSilentTime", false);
    zeltest::setAnswerBool("PushReceiver.sendFeedbackMessage", false);
    zeltest::setAnswerBool("AMapHelper.getActivityMode", true);
    zeltest::setAnswer("PushReceiver.setTag", -7);
    zeltest::setAnswer("TwsdkHelper.twsdk_test", 99);
    EXPECT_EQ(run("return sdk():callfunc(1106)"), V{"''"});
    EXPECT_EQ(run("return sdk():callfunc(1305)"), V{"nil"});
    EXPECT_EQ(run("return sdk():callfunc(1103, 1, 2)"), V{"false"});
    EXPECT_EQ(run("return sdk():callfunc(1108, 'a', 'b', 1)"), V{"false"});
    EXPECT_EQ(run("return sdk():callfunc(1309)"), V{"true"});
    EXPECT_EQ(run("return sdk():callfunc(1107, 't')"), V{"-7"});
    // test ignores what twsdk_test returns.
    EXPECT_EQ(run("return sdk():invoke('test', '[\"a\",\"b\"]')"),
              (V{"true", "'test'", "'[\"a\",\"b\"]'"}));
}

// Java threads started together post through onExcuteResult, each making the dispatcher's
// first use; a handler registered afterwards gets every result on the next frame, each
// thread's in order.
TEST_F(SdkBridges, ResultsFromManyJavaThreadsReachTheHandlerInOrder) {
    constexpr int kThreads = 6;
    constexpr int kPerThread = 40;
    ASSERT_TRUE(zeltest::callStatic("org/zel/testing/Trigger", "sdkResultsFromThreads", "(II)V",
                                    static_cast<jint>(kThreads), static_cast<jint>(kPerThread)));
    EXPECT_EQ(pending(), static_cast<size_t>(kThreads * kPerThread));
    registerRecorder(TYPE_RESULT, "");
    EXPECT_TRUE(got().empty());
    frame();
    const V texts = got();
    ASSERT_EQ(texts.size(), static_cast<size_t>(kThreads * kPerThread));
    zeltest::expectEachThreadInOrder(texts, kThreads);
}

// A typed result from a Java thread goes to its type's handler only; the text is passed
// through unchanged, beyond the Basic Multilingual Plane too.
TEST_F(SdkBridges, TypedResultsGoToTheirHandler) {
    registerRecorder(TYPE_RESULT, "1:");
    registerRecorder(TYPE_AMAP_RESULT, "3:");
    const std::string text = "{\"city\":\"\xe4\xb8\x8a\xe6\xb5\xb7\xf0\x9f\x97\xba\"}";
    jstring value = engine::Jni::newStringUTF(zeltest::env(), text);
    ASSERT_TRUE(zeltest::callStatic("org/zel/testing/Trigger", "sdkHandlerResult",
                                    "(ILjava/lang/String;Z)V", static_cast<jint>(3), value,
                                    static_cast<jboolean>(JNI_TRUE)));
    zeltest::env()->DeleteLocalRef(value);
    frame();
    EXPECT_EQ(got(), V{"3:" + text});
}

// The sign-in round trip: invoke("login") reaches the double, which answers from its own
// Java thread; the answer reaches the Lua handler on the frame after it arrives.
TEST_F(SdkBridges, LoginRoundTrip) {
    registerRecorder(TYPE_RESULT, "");
    zeltest::setAnswer("TwsdkHelper.login.reply", "{\"code\":0}");
    EXPECT_EQ(run("return (sdk():invoke('login', '[\"u\",\"secret\"]'))"), V{"true"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pending() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(got().empty());
    frame();
    EXPECT_EQ(got(), V{"{\"code\":0}"});
    EXPECT_EQ(zeltest::recordedCalls(), V{"TwsdkHelper.login(u,secret)"});
}

}  // namespace
