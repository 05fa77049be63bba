package org.engine.lib;

import org.zel.testing.Recorder;

/** Test double of the engine's activity: recorded device questions, canned answers. */
public class EngineActivity {
    static native void nativeSetPaths(String root, String writable);
    static native void nativeSetFixedDelta(boolean on);
    static native void nativeOnCreate();
    static native boolean nativeInit(int width, int height);
    static native void nativeRender();
    static native void nativeOnResignActive();
    static native void nativeOnBecomeActive();
    static native void nativeOnEnterBackground();
    static native void nativeOnEnterForeground();
    static native boolean nativeIsQuitRequested();
    static native int nativeExitCode();
    static native boolean nativeCaptureFrame(String path);
    static native int nativeErrorCount();
    static native double nativeRepeatedErrorSeconds();
    static native String nativeRepeatedErrorText();
    static native double nativeAnimationInterval();
    static native String nativeLaunchReport();
    static native String nativeConfigReport();
    static native void nativeEndRun();
    static native long nativeFrameCount();
    static native boolean nativeTouch(int action, int id, float x, float y);

    /** Answer key "EngineActivity.hasNotchInScreen" (default false). */
    public static boolean hasNotchInScreen() {
        Recorder.record("EngineActivity.hasNotchInScreen");
        return Recorder.answer("EngineActivity.hasNotchInScreen", Boolean.FALSE);
    }

    /** Answer key "EngineActivity.getNotchSize" (default {0, 0}; may be set to null or short). */
    public static int[] getNotchSize() {
        Recorder.record("EngineActivity.getNotchSize");
        return Recorder.answer("EngineActivity.getNotchSize", new int[] {0, 0});
    }

    /** Answer key "EngineActivity.getNetworkStatus" (default "wifi"; any text or null). */
    public static String getNetworkStatus() {
        Recorder.record("EngineActivity.getNetworkStatus");
        return Recorder.answer("EngineActivity.getNetworkStatus", "wifi");
    }
}
