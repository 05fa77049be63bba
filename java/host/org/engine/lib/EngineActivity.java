package org.engine.lib;

import java.io.File;
import java.util.ArrayList;
import java.util.List;

/**
 * The engine's activity on the desktop: loads the game library, runs the GL thread that
 * drives one engine frame after another, and sends the lifecycle as the options ask.
 */
public class EngineActivity {
    /** Name of the game library for System.loadLibrary. */
    public static final String LIBRARY = "zelgame";
    /**
     * Seconds of frames (frames times their interval) for which the same script error may
     * escape every frame before the run ends without --keep-going: a game stuck like that
     * only burns the processor.
     */
    public static final double REPEATED_ERROR_LIMIT_SECONDS = 10.0;

    private static volatile HostOptions options = new HostOptions();

    // --- native entries of the engine ----------------------------------------------------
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
    static native boolean nativeUseWindow(long window);
    static native boolean nativePresent();
    static native String nativeFirstErrorText();

    // --- device questions the engine asks --------------------------------------------------
    /** Whether the screen has a notch, as the host's options say. */
    public static boolean hasNotchInScreen() {
        return options.notch;
    }

    /** The notch as {height, width}; {0, 0} without one. */
    public static int[] getNotchSize() {
        HostOptions o = options;
        return o.notch ? new int[] {o.notchHeight, o.notchWidth} : new int[] {0, 0};
    }

    /** "none", "wifi" or "mobile": the machine's interfaces, or what --network says. */
    public static String getNetworkStatus() {
        return NetworkStatus.current();
    }

    // --- the run -------------------------------------------------------------------------
    private final List<String> events = new ArrayList<>();
    private long framesRun;
    private long engineFrames;
    private boolean failedFast;
    private boolean stuckOnError;
    private int touchesSent;
    private TouchReplay touches;
    private int shotsWritten;
    private int shotsFailed;
    private boolean launched;
    private String noScript = "";
    private Throwable glFailure;
    private volatile boolean stopRequested;
    private WindowSession window;
    private boolean firstErrorShown;
    private boolean firstFrameTimed;
    // Where the first frame's time is counted from (epoch ms, what happened then); 0: untimed.
    private final long sinceMillis = Long.getLong("zel.since", 0L);
    private final String sinceWhat = System.getProperty("zel.since.what", "zel-run started");
    private final java.util.concurrent.CountDownLatch summarized = new java.util.concurrent.CountDownLatch(1);

    /** Runs the host with these arguments. */
    public static void main(String[] args) {
        System.exit(new EngineActivity().run(args));
    }

    /** Called on the activity thread after the engine was created, before the GL thread starts. */
    protected void onCreated() {
    }

    /** The frame size {width, height} the app's launch configuration asks for; null: unknown. */
    protected int[] configuredFrameSize() {
        return null;
    }

    /** Prints one host line. */
    protected static void say(String line) {
        System.out.println("[host] " + line);
        System.out.flush();
    }

    /** Runs the whole session; returns the process exit code. */
    public int run(String[] args) {
        int[] status = {0};
        HostOptions o = HostOptions.parseForRun(args, status);
        if (o == null) {
            return status[0];
        }
        options = o;
        NetworkStatus.configure(o);
        File writable = o.writable != null ? o.writable : WritableDir.forGame(o.game);
        if (o.fresh) {
            try {
                WritableDir.empty(writable);
            } catch (java.io.IOException e) {
                System.err.println("zel-run: cannot empty the writable directory " + writable + ": " + e);
                return 2;
            }
        }
        if (!writable.isDirectory() && !writable.mkdirs()) {
            System.err.println("zel-run: cannot make the writable directory " + writable);
            return 2;
        }
        say("writable directory: " + writable.getAbsolutePath() + (o.fresh ? " (emptied)" : ""));
        if (o.shots != null && !o.shots.isDirectory() && !o.shots.mkdirs()) {
            System.err.println("zel-run: cannot make the shots directory " + o.shots);
            return 2;
        }
        if (o.shots != null && !o.shotsKeep) {
            String refused = Shots.clear(o.shots);
            if (refused != null) {
                System.err.println("zel-run: " + refused);
                return 2;
            }
        }
        if (o.input != null) {
            try {
                touches = TouchReplay.read(o.input.toPath());
            } catch (java.io.IOException e) {
                System.err.println("zel-run: cannot read --input " + o.input + ": " + e);
                return 2;
            } catch (IllegalArgumentException e) {
                System.err.println("zel-run: --input " + e.getMessage());
                return 2;
            }
            say("touches to replay: " + touches.size() + " from " + o.input);
        }
        try {
            System.loadLibrary(LIBRARY);
        } catch (UnsatisfiedLinkError e) {
            System.err.println("zel-run: cannot load lib" + LIBRARY + ".so: " + e.getMessage());
            return 3;
        }
        try {
            nativeSetPaths(o.game.getAbsolutePath(), writable.getAbsolutePath());
            ZelVideoViewHelper.setResourceRoot(o.game.getAbsolutePath());
            nativeSetFixedDelta(o.fixedDt);
            nativeOnCreate();
            onCreated();
            // Before the launch runs any script, so the warnings lead the game's output.
            for (String line : nativeConfigReport().split("\n")) {
                if (!line.isEmpty()) {
                    say("warning: " + asGivenGame(line, o.game));
                }
            }
        } catch (UnsatisfiedLinkError e) {
            System.err.println("zel-run: lib" + LIBRARY + ".so lacks an engine entry: " + e.getMessage());
            return 3;
        }
        if (o.window || o.windowId != 0) {
            int[] size = o.width > 0 ? new int[] {o.width, o.height} : configuredFrameSize();
            try {
                if (size == null) {
                    throw new IllegalStateException("the launch configuration names no frame size");
                }
                window = WindowSession.open(o.windowId, size[0], size[1],
                        "zel: " + new File(System.getProperty("zel.game.origin",
                                o.game.getAbsolutePath())).getName(), events);
            } catch (IllegalStateException | UnsatisfiedLinkError | java.awt.AWTError e) {
                System.err.println("zel-run: --window: " + e.getMessage());
                return 2;
            }
            if (o.windowId == 0) {
                say("window: " + size[0] + "x" + size[1] + " (X11 window 0x"
                        + Long.toHexString(window.handle()) + ")");
            }
        }

        if (System.getProperty("zel.watch.launch") != null && o.windowId == 0) {
            stopWhenInputEnds();
        }
        Thread gl = new Thread(() -> glThread(o), "GLThread");
        // On Ctrl-C the GL thread ends its frame and the summary is still printed.
        Thread stopper = new Thread(() -> {
            stopRequested = true;
            try {
                summarized.await(3, java.util.concurrent.TimeUnit.SECONDS);
            } catch (InterruptedException ignored) {
                Thread.currentThread().interrupt();
            }
        }, "host-stop");
        Runtime.getRuntime().addShutdownHook(stopper);
        gl.start();
        try {
            gl.join();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
        try {
            return finish(o);
        } finally {
            summarized.countDown();
        }
    }

    // A watched launch without a window: the watching host's end (its pipe to this launch
    // closed) ends the launch, so none outlives the watch. With a window its event lines do.
    private void stopWhenInputEnds() {
        Thread reader = new Thread(() -> {
            try {
                while (System.in.read() >= 0) {
                    // the watching host sends nothing here
                }
            } catch (java.io.IOException ignored) {
                // the same as the end
            }
            stopRequested = true;
        }, "watch-input");
        reader.setDaemon(true);
        reader.start();
    }

    private void glThread(HostOptions o) {
        try {
            launched = nativeInit(o.width, o.height);
            noScript = nativeLaunchReport();
            if (!noScript.isEmpty()) {
                say(noScript);
                showFirstError(noScript);
                return;
            }
            showFirstError(null);
            if (!launched) {
                return;
            }
            long next = System.nanoTime();
            long lastShot = -1;
            for (long frame = 1; (o.frames == 0 || frame <= o.frames) && !stopRequested; frame++) {
                if (frame == o.backgroundAt) {
                    nativeOnResignActive();
                    events.add("resign active");
                    nativeOnEnterBackground();
                    events.add("enter background");
                }
                if (frame == o.foregroundAt) {
                    nativeOnEnterForeground();
                    events.add("enter foreground");
                    nativeOnBecomeActive();
                    events.add("become active");
                }
                NetworkStatus.beforeFrame(frame, o);
                sendTouches(frame);
                if (window != null && !window.beforeFrame()) {
                    break;
                }
                nativeRender();
                ZelVideoViewHelper.advance(nativeAnimationInterval());
                framesRun = frame;
                engineFrames = nativeFrameCount();
                // Named by the engine's frame; a frame the engine skipped (in the background)
                // drew nothing new.
                if (o.shots != null && frame % o.shotEvery == 0 && engineFrames != lastShot) {
                    lastShot = engineFrames;
                    File shot = new File(o.shots, String.format("frame_%06d.png", engineFrames));
                    if (nativeCaptureFrame(shot.getPath())) {
                        shotsWritten++;
                    } else {
                        shotsFailed++;
                    }
                }
                if (window != null) {
                    window.present();
                }
                timeFirstFrame();
                showFirstError(null);
                if (nativeIsQuitRequested()) {
                    break;
                }
                if (o.failFast && nativeErrorCount() > 0) {
                    failedFast = true;
                    break;
                }
                // The sum of 300 intervals of 1/30 s may fall a rounding step short of 10.
                if (!o.keepGoing
                        && nativeRepeatedErrorSeconds() >= REPEATED_ERROR_LIMIT_SECONDS - 1e-9) {
                    stuckOnError = true;
                    say("the same script error escaped every frame for "
                            + formatSeconds(REPEATED_ERROR_LIMIT_SECONDS) + " s of frames: "
                            + nativeRepeatedErrorText());
                    say("stopping the run; --keep-going runs on");
                    break;
                }
                if (!o.fixedDt) {
                    next += (long) (nativeAnimationInterval() * 1e9);
                    long wait = next - System.nanoTime();
                    if (wait > 0) {
                        Thread.sleep(wait / 1_000_000L, (int) (wait % 1_000_000L));
                    } else {
                        next = System.nanoTime();  // late: do not rush to catch up
                    }
                }
            }
            nativeEndRun();
        } catch (Throwable t) {
            glFailure = t;
        }
    }

    // In a watched or windowed run: how long the first frame took from zel-run's start or
    // from the save that relaunched the game.
    private void timeFirstFrame() {
        if (sinceMillis > 0 && engineFrames >= 1 && !firstFrameTimed) {
            firstFrameTimed = true;
            long ms = System.currentTimeMillis() - sinceMillis;
            say(String.format(java.util.Locale.ROOT, "first frame %s %.3f s after %s",
                    window != null ? "shown" : "run", ms / 1000.0, sinceWhat));
        }
    }

    // In a watched launch: the launch's first error, in one line with its file and line, so
    // that it stands out of the output that follows.
    private void showFirstError(String report) {
        if (firstErrorShown || System.getProperty("zel.watch.launch") == null) {
            return;
        }
        String text = nativeErrorCount() > 0 ? nativeFirstErrorText() : report;
        if (text != null && !text.isEmpty()) {
            firstErrorShown = true;
            say("first error of this launch: " + text.split("\n", 2)[0]);
        }
    }

    private static String formatSeconds(double seconds) {
        return seconds == Math.rint(seconds) ? Long.toString((long) seconds)
                : Double.toString(seconds);
    }

    // The touches the replay file holds for this frame, sent as the phone's view would.
    private void sendTouches(long frame) {
        if (touches == null) {
            return;
        }
        for (TouchReplay.Touch t : touches.at(frame)) {
            if (nativeTouch(t.action, t.id, t.x, t.y)) {
                touchesSent++;
            }
        }
    }

    // The game folder the user gave, where the host ran a staged copy of it.
    private static String asGivenGame(String text, File game) {
        String origin = System.getProperty("zel.game.origin");
        if (origin == null) {
            return text;
        }
        String staged = game.getAbsolutePath();
        return text.replace(staged.endsWith("/") ? staged : staged + "/", origin + "/");
    }

    private int finish(HostOptions o) {
        int code;
        String status;
        if (glFailure != null) {
            code = 3;
            status = "host failure: " + glFailure;
        } else if (!noScript.isEmpty()) {
            code = 2;  // no script ran: a broken game, whatever --strict says
            status = noScript;
        } else if (!launched) {
            code = 2;
            status = "the launch reported failure";
        } else if (failedFast) {
            code = 1;
            status = "a script error escaped (--fail-fast)";
        } else if (stuckOnError) {
            code = 1;
            status = "the same script error escaped every frame for "
                    + formatSeconds(REPEATED_ERROR_LIMIT_SECONDS) + " s; --keep-going runs on";
        } else if (window != null && window.closed()) {
            code = nativeIsQuitRequested() ? nativeExitCode() : 0;
            status = "the window was closed (back-out)";
        } else if (stopRequested) {
            code = 130;
            status = "interrupted";
        } else if (nativeIsQuitRequested()) {
            code = nativeExitCode();
            status = "script quit with " + code;
        } else {
            code = 0;
            status = "frame limit reached";
        }
        int errors = glFailure == null ? nativeErrorCount() : 0;
        if (o.strict && errors > 0 && code == 0) {
            code = 1;
            status += "; " + errors + " script error(s) escaped (--strict)";
        } else if (errors > 0) {
            status += "; " + errors + " script error(s) escaped";
        }
        say("frames run: " + framesRun + " by the host, " + engineFrames + " by the engine"
                + (engineFrames < framesRun ? " (it runs none in the background)" : ""));
        if (touches != null) {
            say("touches sent: " + touchesSent + " of " + touches.size());
        }
        if (window != null) {
            say("mouse touches sent: " + window.touchesSent());
            window.end();
        }
        say("lifecycle events sent: " + events.size()
                + (events.isEmpty() ? "" : " (" + String.join(", ", events) + ")"));
        if (o.shots != null) {
            say("shots written: " + shotsWritten + (shotsFailed > 0 ? ", failed: " + shotsFailed : "")
                    + " in " + o.shots);
        }
        say("exit status: " + code + " (" + status + ")");
        return code;
    }
}
