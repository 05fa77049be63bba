package org.engine.lib;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.util.List;

/**
 * The run's desktop window as the GL thread sees it: the window this host opened, or the one
 * a watching host owns and names with --window-id (its events then come as lines on standard
 * input). Before each frame the GL thread hands the window's events to the engine through the
 * entries the phone uses: touches as the view's touches, focus lost and gained as the leaving
 * and returning pair, the close button as the back-out.
 */
final class WindowSession {
    private final WindowEvents events = new WindowEvents();
    private final List<String> lifecycle;
    private GameWindow window;
    private long handle;
    private boolean inBackground;
    private boolean closed;
    private int touchesSent;

    private WindowSession(List<String> lifecycle) {
        this.lifecycle = lifecycle;
    }

    /**
     * Opens the window of width x height, or takes the watching host's window `windowId`,
     * and points the native side at it. Throws IllegalStateException saying why it cannot.
     */
    static WindowSession open(long windowId, int width, int height, String title,
            List<String> lifecycle) {
        WindowSession session = new WindowSession(lifecycle);
        if (windowId != 0) {
            session.handle = windowId;
            session.readEventsFrom(System.in);
        } else {
            session.window = GameWindow.open(title, width, height, session.events::post);
            session.handle = session.window.handle();
        }
        if (!EngineActivity.nativeUseWindow(session.handle)) {
            session.end();
            throw new IllegalStateException("the GL view cannot draw into the window");
        }
        return session;
    }

    // The watching host's lines; its end (the pipe closed) is the back-out, so a launch never
    // outlives the window.
    private void readEventsFrom(java.io.InputStream in) {
        Thread reader = new Thread(() -> {
            try (BufferedReader lines = new BufferedReader(
                    new InputStreamReader(in, StandardCharsets.UTF_8))) {
                for (String line = lines.readLine(); line != null; line = lines.readLine()) {
                    WindowEvents.Event e = WindowEvents.parse(line);
                    if (e != null) {
                        events.post(e);
                    }
                }
            } catch (IOException ignored) {
                // the pipe broke: the same as closed
            }
            events.post(WindowEvents.of(WindowEvents.Kind.CLOSE));
        }, "window-events");
        reader.setDaemon(true);
        reader.start();
    }

    /** Sends the window's events to the engine; false once the window was closed. GL thread. */
    boolean beforeFrame() {
        for (WindowEvents.Event e : events.drain()) {
            switch (e.kind) {
                case TOUCH:
                    if (!closed && EngineActivity.nativeTouch(e.action, e.id, e.x, e.y)) {
                        touchesSent++;
                    }
                    break;
                case PAUSE:
                    leave();
                    break;
                case RESUME:
                    if (inBackground && !closed) {
                        inBackground = false;
                        EngineActivity.nativeOnEnterForeground();
                        lifecycle.add("enter foreground");
                        EngineActivity.nativeOnBecomeActive();
                        lifecycle.add("become active");
                    }
                    break;
                case CLOSE:
                    // The phone's back-out: the activity leaves, then the process ends.
                    leave();
                    closed = true;
                    break;
                default:
                    break;
            }
        }
        return !closed;
    }

    private void leave() {
        if (inBackground || closed) {
            return;
        }
        inBackground = true;
        EngineActivity.nativeOnResignActive();
        lifecycle.add("resign active");
        EngineActivity.nativeOnEnterBackground();
        lifecycle.add("enter background");
    }

    /** Shows the frame just rendered (after any shot was taken of it). GL thread. */
    boolean present() {
        return EngineActivity.nativePresent();
    }

    /** The X11 window the view draws into. */
    long handle() {
        return handle;
    }

    /** Whether the window's close button ended the run. */
    boolean closed() {
        return closed;
    }

    /** Touches of the mouse handed to the engine. */
    int touchesSent() {
        return touchesSent;
    }

    /** Closes the window this host opened; the watching host keeps its own. */
    void end() {
        if (window != null) {
            window.close();
            window = null;
        }
    }
}
