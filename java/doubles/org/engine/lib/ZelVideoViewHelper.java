package org.engine.lib;

import org.zel.testing.Recorder;

/** Test double of the video helper; answers under "ZelVideoViewHelper.<method>". */
public final class ZelVideoViewHelper {
    private ZelVideoViewHelper() {
    }

    public static native void nativeExecuteVideoCallback(int index, int event, int argument);
    public static native void nativeExecuteChatCallback(int index, String first, String second);

    private static void call(String method, Object... args) {
        Recorder.record("ZelVideoViewHelper." + method, args);
    }

    /** Default 1. */
    public static int createVideoView() {
        call("createVideoView");
        return Recorder.answer("ZelVideoViewHelper.createVideoView", 1);
    }

    public static void removeVideoView(int i) { call("removeVideoView", i); }
    public static void seekTo(int p) { call("seekTo", p); }
    public static void pause(int i) { call("pause", i); }
    public static void resume(int i) { call("resume", i); }
    public static void stop(int i) { call("stop", i); }
    public static void setVideoRect(int i, int x, int y, int w, int h) { call("setVideoRect", i, x, y, w, h); }
    public static void setFullScreenEnabled(int i, boolean b, int w, int h) { call("setFullScreenEnabled", i, b, w, h); }
    public static void setVideoKeepRatioEnabled(int i, boolean b) { call("setVideoKeepRatioEnabled", i, b); }
    public static void setVisible(int i, boolean b) { call("setVisible", i, b); }
    public static void play(int i, int a, int b, int c) { call("play", i, a, b, c); }
    public static void play(int i, String url, String extra) { call("play", i, url, extra); }
    public static void addVideoEventNtf(int i, String t) { call("addVideoEventNtf", i, t); }
    public static void loadThumb(int i, String t) { call("loadThumb", i, t); }
    public static void addDanmaku(int i, String t, float n, int c) { call("addDanmaku", i, t, n, c); }
    public static void setOpacity(int i, char o) { call("setOpacity", i, o); }

    /** Default 0. */
    public static int getDuration(int i) {
        call("getDuration", i);
        return Recorder.answer("ZelVideoViewHelper.getDuration", 0);
    }

    /** Default 0. */
    public static int getCurrentPosition(int i) {
        call("getCurrentPosition", i);
        return Recorder.answer("ZelVideoViewHelper.getCurrentPosition", 0);
    }

    /** Default false. */
    public static boolean isPlaying(int i) {
        call("isPlaying", i);
        return Recorder.answer("ZelVideoViewHelper.isPlaying", Boolean.FALSE);
    }

    /** Default ""; may be set to null. */
    public static String getPlaySource(int i) {
        call("getPlaySource", i);
        return Recorder.answer("ZelVideoViewHelper.getPlaySource", "");
    }
}
