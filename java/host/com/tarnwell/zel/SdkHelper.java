package com.tarnwell.zel;

/** The way back to the engine for service results; callable from any thread. */
public final class SdkHelper {
    private SdkHelper() {
    }

    /** A result for the scripts' general result handler. */
    public static native void onExcuteResult(String result);

    /** A result for the scripts' handler of `type`. */
    public static native void onExcuteHandlerResult(int type, String result);

    /** Handler type of the map service's results. */
    public static final int TYPE_AMAP_RESULT = 3;

    /** Sends a result, ignoring a library that does not take them. */
    static void result(String text) {
        try {
            onExcuteResult(text);
        } catch (UnsatisfiedLinkError ignored) {
            // no dispatcher in this library
        }
    }

    /** Sends a typed result, ignoring a library that does not take them. */
    static void result(int type, String text) {
        try {
            onExcuteHandlerResult(type, text);
        } catch (UnsatisfiedLinkError ignored) {
            // no dispatcher in this library
        }
    }
}
