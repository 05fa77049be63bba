package org.engine.lib;

import java.io.BufferedReader;
import java.io.File;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardWatchEventKinds;
import java.nio.file.WatchEvent;
import java.nio.file.WatchKey;
import java.nio.file.WatchService;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;

/**
 * The host of `--watch`: launches the game, and relaunches it whenever a file under the
 * game's folder changes. Every launch is a host process of its own, so it starts from a fresh
 * script state with the launch sequence run once, as the phone starts an app. With --window
 * this host owns the window: each launch draws into it (--window-id) and gets its mouse,
 * focus and close events as lines on its standard input; a launch that fails leaves its
 * error in the window until the next save.
 */
public final class WatchHost {
    /** Quiet time after a change before the relaunch: an editor's save is several writes. */
    static final long SETTLE_MILLIS = 40;
    /** Longest wait for the writes of one save to settle. */
    static final long SETTLE_LIMIT_MILLIS = 250;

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
        HostOptions o;
        try {
            o = HostOptions.parse(args);
        } catch (IllegalArgumentException e) {
            System.err.println("zel-run: " + e.getMessage());
            System.err.println(HostOptions.USAGE);
            return 2;
        }
        if (o.help) {
            System.out.println(HostOptions.USAGE);
            return 0;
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
            watchTree(watcher, origin.toPath(), ignoredRoots(o, origin));
        } catch (IOException e) {
            System.err.println("zel-run: --watch cannot watch " + origin + ": " + e);
            return 2;
        }
        Runtime.getRuntime().addShutdownHook(new Thread(this::stopLaunch, "watch-stop"));
        say("watching " + origin + " (src/, res/, config.json and the rest); a save relaunches");
        launch(launchArgs, Long.getLong("zel.run.started", System.currentTimeMillis()),
                "zel-run started");
        while (!closeRequested) {
            Path changed;
            try {
                changed = nextChange(watcher, ignoredRoots(o, origin));
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                break;
            }
            if (changed == null) {
                continue;
            }
            long savedAt = saveTime(changed);
            say(origin.toPath().relativize(changed) + " changed: relaunching");
            stopLaunch();
            String packFailure = game.equals(origin) ? null : restage(origin, game);
            if (packFailure != null) {
                firstError = packFailure;
                showEnded("packing the scripts of " + origin + "/src failed");
                continue;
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

    // --- the game folder -------------------------------------------------------------------
    // The staged copy again: entries added to the game folder are linked in, and the scripts
    // packed anew into lib/launcher.lib (replaced whole, never seen half written). Null when
    // packed, else the packer's first line (a script that does not compile, with its line).
    private static String restage(File origin, File stage) {
        try {
            linkMissing(origin.toPath(), stage.toPath(), true);
            Path lib = origin.toPath().resolve("lib");
            if (Files.isDirectory(lib)) {
                Files.createDirectories(stage.toPath().resolve("lib"));
                linkMissing(lib, stage.toPath().resolve("lib"), false);
            }
        } catch (IOException e) {
            say("cannot link the new entries of " + origin + ": " + e);
        }
        String packer = System.getProperty("zel.pack.scripts");
        if (packer == null) {
            return null;
        }
        Path target = stage.toPath().resolve("lib/launcher.lib");
        Path part = stage.toPath().resolve("lib/launcher.lib.part");
        try {
            Process pack = new ProcessBuilder(packer, new File(origin, "src").getPath(), part.toString())
                    .redirectErrorStream(true).start();
            String said = new String(pack.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            System.err.print(said);
            System.err.flush();
            if (pack.waitFor() != 0) {
                Files.deleteIfExists(part);
                String first = said.split("\n", 2)[0].trim();
                return first.isEmpty() ? "the packer failed" : first;
            }
            Files.move(part, target, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
            return null;
        } catch (IOException e) {
            return "cannot pack the scripts: " + e;
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return "interrupted";
        }
    }

    private static void linkMissing(Path from, Path to, boolean skipLib) throws IOException {
        try (Stream<Path> entries = Files.list(from)) {
            for (Path entry : (Iterable<Path>) entries::iterator) {
                String name = entry.getFileName().toString();
                if ((skipLib && name.equals("lib")) || (!skipLib && name.equals("launcher.lib"))) {
                    continue;
                }
                Path link = to.resolve(name);
                if (!Files.exists(link, java.nio.file.LinkOption.NOFOLLOW_LINKS)) {
                    Files.createSymbolicLink(link, entry.toAbsolutePath());
                }
            }
        }
    }

    // Folders under the game folder whose changes are the run's own output, not a save.
    private static List<Path> ignoredRoots(HostOptions o, File origin) {
        List<Path> roots = new ArrayList<>();
        for (File f : new File[] {o.writable, o.shots}) {
            if (f != null) {
                roots.add(f.getAbsoluteFile().toPath().normalize());
            }
        }
        return roots;
    }

    private static boolean ignored(Path path, List<Path> roots) {
        for (Path root : roots) {
            if (path.startsWith(root)) {
                return true;
            }
        }
        String name = path.getFileName().toString();
        // Editors' swap, backup and probe files are no save of the game.
        return name.startsWith(".") || name.endsWith("~") || name.endsWith(".swp")
                || name.endsWith(".swx") || name.equals("4913");
    }

    private static void watchTree(WatchService watcher, Path root, List<Path> roots) throws IOException {
        try (Stream<Path> dirs = Files.walk(root, java.nio.file.FileVisitOption.FOLLOW_LINKS)) {
            for (Path dir : (Iterable<Path>) dirs::iterator) {
                if (Files.isDirectory(dir) && (dir.equals(root) || !ignored(dir, roots))) {
                    dir.register(watcher, StandardWatchEventKinds.ENTRY_CREATE,
                            StandardWatchEventKinds.ENTRY_MODIFY, StandardWatchEventKinds.ENTRY_DELETE);
                }
            }
        }
    }

    // The first changed file of the next save once its writes settled; null when none came
    // within a tenth of a second (so that a closed window is noticed).
    private static Path nextChange(WatchService watcher, List<Path> roots) throws InterruptedException {
        WatchKey key = watcher.poll(100, TimeUnit.MILLISECONDS);
        Path first = null;
        long deadline = System.currentTimeMillis() + SETTLE_LIMIT_MILLIS;
        while (key != null) {
            Path dir = (Path) key.watchable();
            for (WatchEvent<?> event : key.pollEvents()) {
                if (event.kind() == StandardWatchEventKinds.OVERFLOW) {
                    first = first != null ? first : dir;
                    continue;
                }
                Path path = dir.resolve((Path) event.context());
                if (ignored(path, roots)) {
                    continue;
                }
                if (event.kind() == StandardWatchEventKinds.ENTRY_CREATE && Files.isDirectory(path)) {
                    try {
                        watchTree(watcher, path, roots);
                    } catch (IOException e) {
                        say("cannot watch " + path + ": " + e);
                    }
                }
                // A save through a temporary file names the file itself last.
                if (first == null || (!Files.exists(first) && Files.exists(path))) {
                    first = path;
                }
            }
            key.reset();
            if (first == null) {
                return null;
            }
            long left = deadline - System.currentTimeMillis();
            key = left > 0 ? watcher.poll(Math.min(SETTLE_MILLIS, left), TimeUnit.MILLISECONDS) : null;
        }
        return first;
    }

    // When the save happened: the file's time when it is a fresh one, else now.
    private static long saveTime(Path changed) {
        long now = System.currentTimeMillis();
        try {
            long modified = Files.getLastModifiedTime(changed).toMillis();
            return modified <= now && modified > now - 2000 ? modified : now;
        } catch (IOException e) {
            return now;  // deleted
        }
    }
}
