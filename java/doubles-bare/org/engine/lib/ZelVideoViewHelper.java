package org.engine.lib;

/** Variant with only the natives: every lookup of the helper's methods fails. */
public final class ZelVideoViewHelper {
    private ZelVideoViewHelper() {
    }

    public static native void nativeExecuteVideoCallback(int index, int event, int argument);
    public static native void nativeExecuteChatCallback(int index, String first, String second);
}
