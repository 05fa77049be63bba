package org.engine.lib;

import java.io.BufferedReader;
import java.io.File;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileSystems;
import java.nio.file.Path;
import java.nio.file.WatchService;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;

/**
 * The host of `--watch`: launches the game, and relaunches it whenever a file under the
 * game's folder changes. Every launch is a host process of its own, so it starts from a fresh
 * script state with the launch sequence run once, as the phone starts an app. With --window
 * this host owns the window: each launch draws into it (--window-id) and gets its mouse,
 * focus and close events as lines on its standard input; a launch that fails leaves its
 * error in the window until the next save.
 */
public final class WatchHost {
    private final EngineActivity activity;
    private final Object lock = new Object();
    private GameWindow window;
    private Process child;
    private Thread forwarder;
    private Process closedLaunch;
    private int launches;
    private volatile boolean closeRequested;
    private volatile String firstError;
    private volatile String statusLine;

    /** A watching host that launches `activity`'s class. */
    public WatchHost(EngineActivity activity) {
        this.activity = activity;
    }

    private static void say(String line) {
        System.out.println("[watch] " + line);
        System.out.flush();
    }

    /** Runs until the window is closed or the process is stopped; the exit status. */
    public int run(String[] args) {
        int[] status = {0};
        HostOptions o = HostOptions.parseForRun(args, status);
        if (o == null) {
            return status[0];
        }
        File game = o.game.getAbsoluteFile();
        File origin = new File(System.getProperty(WritableDir.ORIGIN_PROPERTY, game.getPath()));
        List<String> launchArgs = new ArrayList<>();
        for (String a : args) {
            if (!a.equals("--watch")) {
                launchArgs.add(a);
            }
        }
        if (o.window) {
            try {
                openWindow(o, game, origin);
            } catch (IllegalStateException | UnsatisfiedLinkError | java.awt.AWTError e) {
                System.err.println("zel-run: --window: " + e.getMessage());
                return 2;
            }
            launchArgs.add("--window-id");
            launchArgs.add(Long.toString(window.handle()));
        }
        WatchService watcher;
        try {
            watcher = FileSystems.getDefault().newWatchService();
            GameFolder.watchTree(watcher, origin.toPath(), GameFolder.ignoredRoots(o));
        } catch (IOException e) {
            System.err.println("zel-run: --watch cannot watch " + origin + ": " + e);
            return 2;
        }
        Runtime.getRuntime().addShutdownHook(new Thread(this::stopLaunch, "watch-stop"));
        // Killed, zel-run cannot stop this host itself; a watch left behind would never end.
        ProcessHandle.current().parent().ifPresent(parent -> parent.onExit().thenRun(() -> {
            say("zel-run ended; stopping the watch");
            System.exit(143);
        }));
        say("watching " + origin + " (src/, res/, config.json and the rest); a save relaunches");
        launch(launchArgs, Long.getLong("zel.run.started", System.currentTimeMillis()),
                "zel-run started");
        while (!closeRequested) {
            Path changed;
            try {
                changed = GameFolder.nextChange(watcher, GameFolder.ignoredRoots(o));
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                break;
            }
            if (changed == null) {
                continue;
            }
            long savedAt = GameFolder.saveTime(changed);
            say(origin.toPath().relativize(changed) + " changed: relaunching");
            String packFailure = game.equals(origin) ? null : GameFolder.restage(origin, game);
            retireLaunch();
            if (packFailure != null) {
                firstError = packFailure;
                showEnded("packing the scripts of " + origin + "/src failed");
                continue;
            }
            if (window != null && o.width == 0) {
                // The launch makes its view of the configuration's size: the window follows.
                int[] size = activity.configuredFrameSize();
                if (size != null) {
                    window.resize(size[0], size[1]);
                }
            }
            launch(launchArgs, savedAt, "the save");
        }
        return endOnClose();
    }

    // --- the window ------------------------------------------------------------------------
    private void openWindow(HostOptions o, File game, File origin) {
        System.loadLibrary(EngineActivity.LIBRARY);
        EngineActivity.nativeSetPaths(game.getPath(), WritableDir.forGame(game).getPath());
        int[] size = o.width > 0 ? new int[] {o.width, o.height} : activity.configuredFrameSize();
        if (size == null) {
            throw new IllegalStateException("the launch configuration names no frame size");
        }
        window = GameWindow.open("zel: " + origin.getName(), size[0], size[1], this::fromWindow);
        say("window: " + size[0] + "x" + size[1] + " (X11 window 0x"
                + Long.toHexString(window.handle()) + ")");
    }

    // The window's thread: events go to the running launch; the close button also ends this
    // host once the launch has backed out.
    private void fromWindow(WindowEvents.Event e) {
        synchronized (lock) {
            if (e.kind == WindowEvents.Kind.CLOSE) {
                closeRequested = true;
            }
            if (child == null || !child.isAlive()) {
                return;
            }
            if (e.kind == WindowEvents.Kind.CLOSE) {
                closedLaunch = child;
            }
            try {
                OutputStream in = child.getOutputStream();
                in.write((e.toLine() + "\n").getBytes(StandardCharsets.UTF_8));
                in.flush();
            } catch (IOException ignored) {
                // the launch is ending; its end is reported by the forwarder
            }
        }
    }

    // The launch that got the close backs out and ends with its own status (0 unless a
    // script set another); with none running the status is 0.
    private int endOnClose() {
        Process backingOut;
        synchronized (lock) {
            backingOut = closedLaunch;
        }
        int status = 0;
        if (backingOut != null) {
            try {
                if (backingOut.waitFor(10, TimeUnit.SECONDS)) {
                    status = backingOut.exitValue();
                }
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
        stopLaunch();
        if (window != null) {
            window.close();
        }
        say("the window was closed; exit status " + status);
        return status;
    }

    // --- launches --------------------------------------------------------------------------
    private void launch(List<String> launchArgs, long sinceMillis, String sinceWhat) {
        List<String> command = new ArrayList<>();
        command.add(ProcessHandle.current().info().command()
                .orElse(new File(System.getProperty("java.home"), "bin/java").getPath()));
        for (String a : java.lang.management.ManagementFactory.getRuntimeMXBean().getInputArguments()) {
            if (!a.startsWith("-Dzel.since") && !a.startsWith("-Dzel.watch")) {
                command.add(a);
            }
        }
        int number = ++launches;
        command.add("-Dzel.watch.launch=" + number);
        command.add("-Dzel.since=" + sinceMillis);
        command.add("-Dzel.since.what=" + sinceWhat);
        command.add("-cp");
        command.add(System.getProperty("java.class.path"));
        command.add(activity.getClass().getName());
        command.addAll(launchArgs);
        firstError = null;
        statusLine = null;
        if (window != null) {
            window.showMessage(null);
        }
        ProcessBuilder builder = new ProcessBuilder(command)
                .redirectError(ProcessBuilder.Redirect.INHERIT);
        synchronized (lock) {
            try {
                child = builder.start();
            } catch (IOException e) {
                child = null;
                showEnded("cannot start launch " + number + ": " + e.getMessage());
                return;
            }
            Process started = child;
            forwarder = new Thread(() -> forward(started, number), "launch-" + number);
            forwarder.start();
        }
    }

    // The launch's lines as they come; its first error and status are kept for the window.
    private void forward(Process p, int number) {
        try (BufferedReader lines = new BufferedReader(
                new InputStreamReader(p.getInputStream(), StandardCharsets.UTF_8))) {
            for (String line = lines.readLine(); line != null; line = lines.readLine()) {
                System.out.println(line);
                System.out.flush();
                if (!isCurrent(p)) {
                    continue;  // a retired launch's last lines say nothing of the running one
                }
                if (line.startsWith("[host] first error of this launch: ") && firstError == null) {
                    firstError = line.substring("[host] first error of this launch: ".length());
                } else if (line.startsWith("[host] exit status: ")) {
                    statusLine = line.substring("[host] exit status: ".length());
                }
            }
        } catch (IOException ignored) {
            // the launch was stopped
        }
        int status;
        try {
            status = p.waitFor();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return;
        }
        synchronized (lock) {
            if (p != child || closeRequested) {
                return;
            }
        }
        if (status != 143) {  // 143: stopped for a relaunch
            showEnded("launch " + number + " ended: "
                    + (statusLine != null ? statusLine : "exit status " + status));
        }
    }

    private void showEnded(String what) {
        say(what + "; waiting for a change");
        if (window != null) {
            String error = firstError;
            window.showMessage(what + (error != null ? "\n\n" + error : "")
                    + "\n\nwaiting for a change to relaunch");
        }
    }

    // Stops the running launch without waiting for it: the next one starts meanwhile, and
    // the last frame shown stays until the new launch's first.
    private void retireLaunch() {
        Process p;
        synchronized (lock) {
            p = child;
            child = null;
        }
        if (p == null || !p.isAlive()) {
            return;
        }
        p.destroy();
        Thread reaper = new Thread(() -> {
            try {
                if (!p.waitFor(3, TimeUnit.SECONDS)) {
                    p.destroyForcibly();
                }
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }, "retire");
        reaper.setDaemon(true);
        reaper.start();
    }

    private boolean isCurrent(Process p) {
        synchronized (lock) {
            return p == child;
        }
    }

    // Stops the running launch and waits until all it printed is out.
    private void stopLaunch() {
        Process p;
        Thread lines;
        synchronized (lock) {
            p = child;
            lines = forwarder;
        }
        if (p == null) {
            return;
        }
        if (p.isAlive()) {
            p.destroy();
            try {
                if (!p.waitFor(3, TimeUnit.SECONDS)) {
                    p.destroyForcibly();
                    p.waitFor(3, TimeUnit.SECONDS);
                }
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
        try {
            if (lines != null) {
                lines.join(3000);
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }
}
