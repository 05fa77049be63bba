package org.engine.lib;

import java.awt.Canvas;
import java.awt.Color;
import java.awt.Dimension;
import java.awt.Font;
import java.awt.Frame;
import java.awt.Graphics;
import java.awt.event.KeyAdapter;
import java.awt.event.KeyEvent;
import java.awt.event.MouseAdapter;
import java.awt.event.MouseEvent;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.awt.event.WindowFocusListener;
import java.io.File;
import java.util.function.Consumer;

/**
 * The desktop window that shows the GL view, as the phone's activity shows its GL surface
 * view: a canvas of the frame size whose X11 window the native side draws into with EGL.
 * The mouse's button 1 is the touch of pointer 1, focus lost and gained are the leaving and
 * returning of the phone, the close button is the back-out. The engine's event dispatcher
 * has no back key, so Escape sends nothing.
 */
public final class GameWindow {
    static native long nativeWindowHandle(Canvas canvas, String jawtLibrary);

    private final Frame frame;
    private final View view;
    private long handle;

    // The canvas draws nothing itself while a game renders into it: no background erase,
    // no repaint over the game's frame. Without a game it shows the message.
    private static final class View extends Canvas {
        private static final long serialVersionUID = 1L;
        private volatile String message;

        @Override
        public void update(Graphics g) {
            paint(g);
        }

        @Override
        public void paint(Graphics g) {
            String text = message;
            if (text == null) {
                return;
            }
            g.setColor(new Color(32, 12, 12));
            g.fillRect(0, 0, getWidth(), getHeight());
            g.setColor(new Color(255, 200, 190));
            g.setFont(new Font(Font.MONOSPACED, Font.PLAIN, 14));
            java.awt.FontMetrics metrics = g.getFontMetrics();
            int columns = Math.max(8, (getWidth() - 24) / Math.max(1, metrics.charWidth('m')));
            int y = 24;
            for (String line : text.split("\n")) {
                do {
                    int cut = Math.min(line.length(), columns);
                    g.drawString(line.substring(0, cut), 12, y);
                    line = line.substring(cut);
                    y += 18;
                } while (!line.isEmpty());
            }
        }
    }

    private GameWindow(String title, int width, int height, Consumer<WindowEvents.Event> events) {
        frame = new Frame(title);
        view = new View();
        view.setPreferredSize(new Dimension(width, height));
        view.setBackground(null);
        frame.add(view);
        frame.setResizable(false);
        frame.pack();
        listen(events);
    }

    /**
     * Opens a window of width x height pixels titled `title`; events go to `events` on the
     * window's thread. Throws IllegalStateException when there is no display or no X11
     * window to draw into.
     */
    public static GameWindow open(String title, int width, int height,
            Consumer<WindowEvents.Event> events) {
        // Before the toolkit starts: X11 would clear the canvas on every expose.
        System.setProperty("sun.awt.noerasebackground", "true");
        if (java.awt.GraphicsEnvironment.isHeadless()) {
            throw new IllegalStateException("no display for the window (DISPLAY is "
                    + (System.getenv("DISPLAY") == null ? "unset" : System.getenv("DISPLAY")) + ")");
        }
        GameWindow window = new GameWindow(title, width, height, events);
        window.frame.setVisible(true);
        File jawt = new File(System.getProperty("java.home"), "lib/libjawt.so");
        window.handle = nativeWindowHandle(window.view, jawt.getPath());
        if (window.handle == 0) {
            window.close();
            throw new IllegalStateException("the window has no X11 handle to draw into");
        }
        return window;
    }

    /** The X11 window the GL view draws into. */
    public long handle() {
        return handle;
    }

    /** Shows `text` in the window in place of the game; null goes back to showing the game. */
    public void showMessage(String text) {
        view.message = text;
        view.repaint();
    }

    /** Gives the view a new size (the launch configuration's changed); the handle stays. */
    public void resize(int width, int height) {
        Dimension size = new Dimension(width, height);
        if (!size.equals(view.getPreferredSize())) {
            view.setPreferredSize(size);
            frame.pack();
        }
    }

    /** Sets the title bar's text. */
    public void setTitle(String title) {
        frame.setTitle(title);
    }

    /** Closes the window. */
    public void close() {
        frame.dispose();
    }

    private void listen(Consumer<WindowEvents.Event> events) {
        view.addMouseListener(new MouseAdapter() {
            @Override
            public void mousePressed(MouseEvent e) {
                if (e.getButton() == MouseEvent.BUTTON1) {
                    events.accept(touch(0, e));
                }
            }

            @Override
            public void mouseReleased(MouseEvent e) {
                if (e.getButton() == MouseEvent.BUTTON1) {
                    events.accept(touch(1, e));
                }
            }
        });
        view.addMouseMotionListener(new MouseAdapter() {
            @Override
            public void mouseDragged(MouseEvent e) {
                if ((e.getModifiersEx() & MouseEvent.BUTTON1_DOWN_MASK) != 0) {
                    events.accept(touch(2, e));
                }
            }
        });
        view.addKeyListener(new KeyAdapter() {
            private boolean told;

            @Override
            public void keyPressed(KeyEvent e) {
                if (e.getKeyCode() == KeyEvent.VK_ESCAPE && !told) {
                    told = true;
                    System.out.println("[host] Escape: the engine's event dispatcher has no back key;"
                            + " nothing is sent (close the window to back out)");
                    System.out.flush();
                }
            }
        });
        frame.addWindowFocusListener(new WindowFocusListener() {
            @Override
            public void windowGainedFocus(WindowEvent e) {
                view.requestFocusInWindow();
                events.accept(WindowEvents.of(WindowEvents.Kind.RESUME));
            }

            @Override
            public void windowLostFocus(WindowEvent e) {
                // Focus moving to another of our own windows (none today) is no leaving.
                if (e.getOppositeWindow() == null) {
                    events.accept(WindowEvents.of(WindowEvents.Kind.PAUSE));
                }
            }
        });
        frame.addWindowListener(new WindowAdapter() {
            @Override
            public void windowClosing(WindowEvent e) {
                events.accept(WindowEvents.of(WindowEvents.Kind.CLOSE));
            }
        });
    }

    // A drag that leaves the window stays on its edge, as a finger leaving the phone's screen.
    private static WindowEvents.Event touch(int action, MouseEvent e) {
        java.awt.Component view = e.getComponent();
        float x = Math.max(0, Math.min(e.getX(), view.getWidth() - 1));
        float y = Math.max(0, Math.min(e.getY(), view.getHeight() - 1));
        return WindowEvents.touch(action, WindowEvents.MOUSE_POINTER, x, y);
    }
}
