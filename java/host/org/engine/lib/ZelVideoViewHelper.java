package org.engine.lib;

import java.util.LinkedHashMap;
import java.util.Map;

/**
 * Video views on the desktop: no picture, but each view keeps its state, its clock runs
 * while it plays, and its events go back to the engine. Called on the GL thread only, so
 * the callbacks arrive there too.
 */
public final class ZelVideoViewHelper {
    /** Event codes sent through nativeExecuteVideoCallback. */
    public static final int EVENT_PLAYING = 0;
    public static final int EVENT_PAUSED = 1;
    public static final int EVENT_STOPPED = 2;
    public static final int EVENT_COMPLETED = 3;

    /** Length of every desktop clip that does not say its own, in milliseconds. */
    public static final int DEFAULT_DURATION_MS = 10_000;

    private static final class View {
        String source = "";
        int durationMs;
        double positionMs;
        boolean playing;
        boolean visible = true;
        boolean fullScreen;
        boolean keepRatio;
        int opacity = 255;
        int[] rect = new int[4];
        String thumb = "";
    }

    private static final Map<Integer, View> views = new LinkedHashMap<>();
    private static int nextIndex = 1;
    private static int lastIndex = -1;

    private ZelVideoViewHelper() {
    }

    public static native void nativeExecuteVideoCallback(int index, int event, int argument);
    public static native void nativeExecuteChatCallback(int index, String first, String second);

    private static void videoEvent(int index, int event, int argument) {
        try {
            nativeExecuteVideoCallback(index, event, argument);
        } catch (UnsatisfiedLinkError ignored) {
            // a library without the video view: nobody listens
        }
    }

    private static void chatEvent(int index, String first, String second) {
        try {
            nativeExecuteChatCallback(index, first, second);
        } catch (UnsatisfiedLinkError ignored) {
            // as above
        }
    }

    private static View view(int index) {
        return views.get(index);
    }

    public static synchronized int createVideoView() {
        int index = nextIndex++;
        views.put(index, new View());
        lastIndex = index;
        return index;
    }

    public static synchronized void removeVideoView(int index) {
        views.remove(index);
    }

    public static synchronized void setVideoRect(int index, int x, int y, int width, int height) {
        View v = view(index);
        if (v != null) {
            v.rect = new int[] {x, y, width, height};
        }
    }

    public static synchronized void setFullScreenEnabled(int index, boolean enabled, int width, int height) {
        View v = view(index);
        if (v != null) {
            v.fullScreen = enabled;
            if (enabled) {
                v.rect = new int[] {0, 0, width, height};
            }
        }
    }

    public static synchronized void setVideoKeepRatioEnabled(int index, boolean enabled) {
        View v = view(index);
        if (v != null) {
            v.keepRatio = enabled;
        }
    }

    public static synchronized void setVisible(int index, boolean visible) {
        View v = view(index);
        if (v != null) {
            v.visible = visible;
        }
    }

    public static synchronized void setOpacity(int index, char opacity) {
        View v = view(index);
        if (v != null) {
            v.opacity = opacity;
        }
    }

    /** Plays desktop clip `clip` from `startMs` for `durationMs` (the default when not positive). */
    public static synchronized void play(int index, int clip, int startMs, int durationMs) {
        start(index, "clip:" + clip, durationMs > 0 ? durationMs : DEFAULT_DURATION_MS, Math.max(0, startMs));
    }

    public static synchronized void play(int index, String url, String extra) {
        start(index, url == null ? "" : url, DEFAULT_DURATION_MS, 0);
    }

    private static void start(int index, String source, int durationMs, int startMs) {
        View v = view(index);
        if (v == null) {
            return;
        }
        v.source = source;
        v.durationMs = durationMs;
        v.positionMs = Math.min(startMs, durationMs);
        v.playing = true;
        lastIndex = index;
        videoEvent(index, EVENT_PLAYING, 0);
    }

    public static synchronized void pause(int index) {
        View v = view(index);
        if (v != null && v.playing) {
            v.playing = false;
            videoEvent(index, EVENT_PAUSED, (int) v.positionMs);
        }
    }

    public static synchronized void resume(int index) {
        View v = view(index);
        if (v != null && !v.playing && !v.source.isEmpty() && v.positionMs < v.durationMs) {
            v.playing = true;
            videoEvent(index, EVENT_PLAYING, (int) v.positionMs);
        }
    }

    public static synchronized void stop(int index) {
        View v = view(index);
        if (v != null) {
            v.playing = false;
            v.positionMs = 0;
            videoEvent(index, EVENT_STOPPED, 0);
        }
    }

    /** Seeks the view played or created last; the engine sends no index with it. */
    public static synchronized void seekTo(int positionMs) {
        View v = view(lastIndex);
        if (v != null) {
            v.positionMs = Math.max(0, Math.min(positionMs, v.durationMs));
        }
    }

    public static synchronized int getDuration(int index) {
        View v = view(index);
        return v == null ? 0 : v.durationMs;
    }

    public static synchronized int getCurrentPosition(int index) {
        View v = view(index);
        return v == null ? 0 : (int) v.positionMs;
    }

    public static synchronized boolean isPlaying(int index) {
        View v = view(index);
        return v != null && v.playing;
    }

    public static synchronized String getPlaySource(int index) {
        View v = view(index);
        return v == null ? "" : v.source;
    }

    public static synchronized void addVideoEventNtf(int index, String text) {
        if (view(index) != null) {
            chatEvent(index, "ntf", text == null ? "" : text);
        }
    }

    public static synchronized void loadThumb(int index, String text) {
        View v = view(index);
        if (v != null) {
            v.thumb = text == null ? "" : text;
        }
    }

    /** A comment shown over the video; the desktop echoes it back as a chat line. */
    public static synchronized void addDanmaku(int index, String text, float size, int color) {
        if (view(index) != null) {
            chatEvent(index, "danmaku", text == null ? "" : text);
        }
    }

    /** Advances every playing view by `seconds` (the host calls this once a frame). */
    static synchronized void advance(double seconds) {
        // Listeners may remove views, so the events go out after the walk.
        java.util.List<int[]> completed = new java.util.ArrayList<>();
        for (Map.Entry<Integer, View> e : views.entrySet()) {
            View v = e.getValue();
            if (!v.playing) {
                continue;
            }
            v.positionMs += seconds * 1000.0;
            if (v.positionMs >= v.durationMs) {
                v.positionMs = v.durationMs;
                v.playing = false;
                completed.add(new int[] {e.getKey(), v.durationMs});
            }
        }
        for (int[] c : completed) {
            videoEvent(c[0], EVENT_COMPLETED, c[1]);
        }
    }
}
