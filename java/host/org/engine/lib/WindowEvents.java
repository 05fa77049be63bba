package org.engine.lib;

import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.ConcurrentLinkedQueue;

/**
 * What the desktop window tells the running game: touches, focus lost and gained, the close
 * button. The window's thread posts them; the GL thread takes them before each frame, as the
 * phone's view queues its events for the GL thread. Between processes (a watching host owns
 * the window, the launch renders into it) they travel as lines: "touch ACTION ID X Y",
 * "pause", "resume", "close".
 */
public final class WindowEvents {
    /** What happened. */
    public enum Kind { TOUCH, PAUSE, RESUME, CLOSE }

    /** One event; action, id, x and y only for touches (the phone's action codes). */
    public static final class Event {
        public final Kind kind;
        public final int action;
        public final int id;
        public final float x;
        public final float y;

        Event(Kind kind, int action, int id, float x, float y) {
            this.kind = kind;
            this.action = action;
            this.id = id;
            this.x = x;
            this.y = y;
        }

        /** The event as one line of the pipe between a watching host and its launch. */
        public String toLine() {
            if (kind == Kind.TOUCH) {
                return String.format(Locale.ROOT, "touch %d %d %s %s", action, id,
                        Float.toString(x), Float.toString(y));
            }
            return kind.name().toLowerCase(Locale.ROOT);
        }
    }

    /** Pointer id of the mouse's touches. */
    public static final int MOUSE_POINTER = 1;

    private final ConcurrentLinkedQueue<Event> queue = new ConcurrentLinkedQueue<>();

    /** A touch with the phone's action code (0 down, 1 up, 2 move) in view pixels. */
    public static Event touch(int action, int id, float x, float y) {
        return new Event(Kind.TOUCH, action, id, x, y);
    }

    /** An event without arguments. */
    public static Event of(Kind kind) {
        return new Event(kind, 0, 0, 0f, 0f);
    }

    /** Parses one line; null for a line that is not an event (ignored by the reader). */
    public static Event parse(String line) {
        String[] f = line.trim().split("\\s+");
        try {
            switch (f[0]) {
                case "touch":
                    if (f.length != 5) {
                        return null;
                    }
                    float x = Float.parseFloat(f[3]);
                    float y = Float.parseFloat(f[4]);
                    if (!Float.isFinite(x) || !Float.isFinite(y)) {
                        return null;
                    }
                    return touch(Integer.parseInt(f[1]), Integer.parseInt(f[2]), x, y);
                case "pause": return f.length == 1 ? of(Kind.PAUSE) : null;
                case "resume": return f.length == 1 ? of(Kind.RESUME) : null;
                case "close": return f.length == 1 ? of(Kind.CLOSE) : null;
                default: return null;
            }
        } catch (NumberFormatException e) {
            return null;
        }
    }

    /** Queues an event; any thread. */
    public void post(Event event) {
        queue.add(event);
    }

    /** The events queued so far, oldest first; the GL thread. */
    public List<Event> drain() {
        List<Event> events = new ArrayList<>();
        for (Event e = queue.poll(); e != null; e = queue.poll()) {
            events.add(e);
        }
        return events;
    }
}
