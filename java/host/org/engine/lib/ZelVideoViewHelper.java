package org.engine.lib;

import java.io.File;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * Video views on the desktop: no picture, but each view keeps its state, its clock runs
 * while it plays, and its events go back to the engine. Commands come on the GL thread;
 * the events they cause are queued and sent from advance(), which the GL thread calls once
 * a frame, so a listener never runs inside the command that caused its event.
 */
public final class ZelVideoViewHelper {
    /** Video event codes sent through nativeExecuteVideoCallback; the argument is the position in ms. */
    public static final int EVENT_PLAYING = 0;
    public static final int EVENT_PAUSED = 1;
    public static final int EVENT_STOPPED = 2;
    public static final int EVENT_COMPLETED = 3;
    /** The source cannot be played (a file that is missing, unreadable or empty); the argument is 0. */
    public static final int EVENT_ERROR = 4;

    /** First text of the chat event that echoes a comment; the second is the comment. */
    public static final String CHAT_DANMAKU = "danmaku";
    /** First text of the chat event that echoes a notification; the second is its text. */
    public static final String CHAT_NOTICE = "ntf";

    /** Length of every desktop clip that does not say its own, in milliseconds. */
    public static final int DEFAULT_DURATION_MS = 10_000;

    /** One scrolling comment: its text, size, colour and where in the video it was added. */
    static final class Danmaku {
        final String text;
        final float size;
        final int color;
        final int atMs;

        Danmaku(String text, float size, int color, int atMs) {
            this.text = text;
            this.size = size;
            this.color = color;
            this.atMs = atMs;
        }
    }

    private static final class View {
        int[] rect = new int[4];
        boolean visible = true;
        int opacity = 255;
        String source = "";
        String extra = "";
        int durationMs;
        double positionMs;
        /** The last state reported: -1 before anything played, else an EVENT_ code. */
        int state = -1;
        boolean fullScreen;
        boolean keepRatio;
        String thumb = "";
        final List<Danmaku> danmaku = new ArrayList<>();
    }

    private static final Map<Integer, View> views = new LinkedHashMap<>();
    private static final List<Runnable> pending = new ArrayList<>();
    private static int nextIndex = 1;
    private static int lastIndex = -1;
    /** Where relative file names are looked up, as the phone's player looks in the package's assets. */
    private static File resourceRoot = new File(".");

    private ZelVideoViewHelper() {
    }

    public static native void nativeExecuteVideoCallback(int index, int event, int argument);
    public static native void nativeExecuteChatCallback(int index, String first, String second);

    private static View view(int index) {
        return views.get(index);
    }

    /** Moves `v` to `state` and queues its event. */
    private static void report(int index, View v, int state) {
        v.state = state;
        int position = (int) v.positionMs;
        pending.add(() -> nativeExecuteVideoCallback(index, state, position));
    }

    private static void chat(int index, String first, String second) {
        pending.add(() -> nativeExecuteChatCallback(index, first, second));
    }

    /** Sets the folder relative file names are looked up in (the game's resource root). */
    static synchronized void setResourceRoot(String dir) {
        resourceRoot = new File(dir == null || dir.isEmpty() ? "." : dir);
    }

    /**
     * Whether the player could open `source`: a stream url ("scheme://...", other than
     * "file://") always opens, as the desktop simulates streams without reaching the network;
     * anything else names a file ("file://" path, absolute path, or relative to the resource
     * root) that must be a readable, non-empty regular file.
     */
    private static boolean opens(String source) {
        String path = source;
        if (source.startsWith("file://")) {
            path = source.substring("file://".length());
        } else if (source.matches("[A-Za-z][A-Za-z0-9+.-]*://.*")) {
            return true;
        }
        if (path.isEmpty()) {
            return false;
        }
        File file = new File(path);
        if (!file.isAbsolute()) {
            file = new File(resourceRoot, path);
        }
        return file.isFile() && file.canRead() && file.length() > 0;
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
        start(index, "clip:" + clip, "", durationMs > 0 ? durationMs : DEFAULT_DURATION_MS,
                Math.max(0, startMs));
    }

    public static synchronized void play(int index, String url, String extra) {
        String source = url == null ? "" : url;
        start(index, source, extra == null ? "" : extra, opens(source) ? DEFAULT_DURATION_MS : 0, 0);
    }

    /** A duration of 0 is a source the player cannot open: it reports the error instead. */
    private static void start(int index, String source, String extra, int durationMs, int startMs) {
        View v = view(index);
        if (v == null) {
            return;
        }
        v.source = source;
        v.extra = extra;
        v.durationMs = durationMs;
        v.positionMs = Math.min(startMs, durationMs);
        v.danmaku.clear();
        lastIndex = index;
        report(index, v, durationMs > 0 ? EVENT_PLAYING : EVENT_ERROR);
    }

    public static synchronized void pause(int index) {
        View v = view(index);
        if (v != null && v.state == EVENT_PLAYING) {
            report(index, v, EVENT_PAUSED);
        }
    }

    public static synchronized void resume(int index) {
        View v = view(index);
        if (v != null && v.state == EVENT_PAUSED) {
            report(index, v, EVENT_PLAYING);
        }
    }

    public static synchronized void stop(int index) {
        View v = view(index);
        if (v != null && v.state != -1 && v.state != EVENT_STOPPED && v.state != EVENT_ERROR) {
            v.positionMs = 0;
            report(index, v, EVENT_STOPPED);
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
        return v != null && v.state == EVENT_PLAYING;
    }

    public static synchronized String getPlaySource(int index) {
        View v = view(index);
        return v == null ? "" : v.source;
    }

    /** A notification shown over the video; the desktop echoes it back as a chat line. */
    public static synchronized void addVideoEventNtf(int index, String text) {
        if (view(index) != null) {
            chat(index, CHAT_NOTICE, text == null ? "" : text);
        }
    }

    public static synchronized void loadThumb(int index, String text) {
        View v = view(index);
        if (v != null) {
            v.thumb = text == null ? "" : text;
        }
    }

    /** A comment scrolling over the video; kept with its place and echoed back as a chat line. */
    public static synchronized void addDanmaku(int index, String text, float size, int color) {
        View v = view(index);
        if (v != null) {
            String line = text == null ? "" : text;
            v.danmaku.add(new Danmaku(line, size, color, (int) v.positionMs));
            chat(index, CHAT_DANMAKU, line);
        }
    }

    /**
     * The view's record as one line, "rect=x,y,w,h visible=b opacity=n source=s position=ms
     * state=code danmaku=[text@ms,...]", or "none" for an unknown view.
     */
    static synchronized String describe(int index) {
        View v = view(index);
        if (v == null) {
            return "none";
        }
        StringBuilder b = new StringBuilder();
        b.append("rect=").append(v.rect[0]).append(',').append(v.rect[1]).append(',')
                .append(v.rect[2]).append(',').append(v.rect[3]);
        b.append(" visible=").append(v.visible).append(" opacity=").append(v.opacity);
        b.append(" source=").append(v.source).append(" position=").append((int) v.positionMs);
        b.append(" state=").append(v.state).append(" danmaku=[");
        for (int i = 0; i < v.danmaku.size(); i++) {
            Danmaku d = v.danmaku.get(i);
            b.append(i > 0 ? "," : "").append(d.text).append('@').append(d.atMs);
        }
        return b.append(']').toString();
    }

    /**
     * Advances every playing view by `seconds`, then sends the events queued since the last
     * call, oldest first. The GL thread calls this once a frame.
     */
    static void advance(double seconds) {
        List<Runnable> events;
        synchronized (ZelVideoViewHelper.class) {
            for (Map.Entry<Integer, View> e : views.entrySet()) {
                View v = e.getValue();
                if (v.state != EVENT_PLAYING) {
                    continue;
                }
                v.positionMs += seconds * 1000.0;
                if (v.positionMs >= v.durationMs) {
                    v.positionMs = v.durationMs;
                    report(e.getKey(), v, EVENT_COMPLETED);
                }
            }
            events = new ArrayList<>(pending);
            pending.clear();
        }
        // Outside the lock: listeners call back into the helper, and may remove views.
        for (Runnable event : events) {
            event.run();
        }
    }
}
