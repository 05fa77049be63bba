package org.engine.lib;

/** Variant without the device questions: the "method not found" paths. */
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
}
