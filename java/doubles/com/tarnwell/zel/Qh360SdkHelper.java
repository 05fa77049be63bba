package com.tarnwell.zel;

import org.zel.testing.Recorder;

/** Test double of the partner platform's account. */
public final class Qh360SdkHelper {
    private Qh360SdkHelper() {
    }

    public static void doSdkLogin(boolean flag) { Recorder.record("Qh360SdkHelper.doSdkLogin", flag); }
    public static void doSdkSwitchAccount(boolean flag) { Recorder.record("Qh360SdkHelper.doSdkSwitchAccount", flag); }
    public static void doQuitGame() { Recorder.record("Qh360SdkHelper.doQuitGame"); }
}
