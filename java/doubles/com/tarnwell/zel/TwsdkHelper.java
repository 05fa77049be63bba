package com.tarnwell.zel;

import org.zel.testing.Recorder;

/**
 * Test double of the account service. Each call is recorded; when an answer
 * "TwsdkHelper.<method>.reply" (a text) is set, it is sent back through
 * SdkHelper.onExcuteResult from a new Java thread, as the real service does.
 */
public final class TwsdkHelper {
    private TwsdkHelper() {
    }

    private static void call(String method, Object... args) {
        Recorder.record("TwsdkHelper." + method, args);
        String reply = Recorder.answer("TwsdkHelper." + method + ".reply", null);
        if (reply != null) {
            Thread t = new Thread(() -> SdkHelper.onExcuteResult(reply), "twsdk-double");
            t.start();
        }
    }

    public static void login(String a, String b) { call("login", a, b); }
    public static void register(String a, String b) { call("register", a, b); }
    public static void registerBySmsCaptcha(String a, String b) { call("registerBySmsCaptcha", a, b); }
    public static void bindMobile(String a, String b) { call("bindMobile", a, b); }
    public static void getSmsCaptcha(String a, String b) { call("getSmsCaptcha", a, b); }
    public static void getSmsCaptcha(String a) { call("getSmsCaptcha", a); }
    public static void checkAccountExist(String a) { call("checkAccountExist", a); }
    public static void setAppVersion(String a) { call("setAppVersion", a); }
    public static void event(String a) { call("event", a); }
    public static void event(String a, String b) { call("event", a, b); }
    public static void event(String a, String b, String c) { call("event", a, b, c); }
    public static void loginByHistory() { call("loginByHistory"); }

    /** Answer key "TwsdkHelper.twsdk_test" (default 0). */
    public static int twsdk_test(String a, String b) {
        call("twsdk_test", a, b);
        return Recorder.answer("TwsdkHelper.twsdk_test", 0);
    }
}
