package org.engine.lib;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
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

/** The watched game folder: its saves as they settle, and the staged copy packed anew. */
final class GameFolder {
    /** Quiet time after a change before the relaunch: an editor's save is several writes. */
    static final long SETTLE_MILLIS = 40;
    /** Longest wait for the writes of one save to settle. */
    static final long SETTLE_LIMIT_MILLIS = 250;

    private GameFolder() {
    }

    private static void say(String line) {
        System.out.println("[watch] " + line);
        System.out.flush();
    }

    // The staged copy again: entries added to the game folder are linked in, and the scripts
    // packed anew into lib/launcher.lib (replaced whole, never seen half written). Null when
    // packed, else the packer's first line (a script that does not compile, with its line).
    static String restage(File origin, File stage) {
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
    static List<Path> ignoredRoots(HostOptions o) {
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

    static void watchTree(WatchService watcher, Path root, List<Path> roots) throws IOException {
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
    static Path nextChange(WatchService watcher, List<Path> roots) throws InterruptedException {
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
    static long saveTime(Path changed) {
        long now = System.currentTimeMillis();
        try {
            long modified = Files.getLastModifiedTime(changed).toMillis();
            return modified <= now && modified > now - 2000 ? modified : now;
        } catch (IOException e) {
            return now;  // deleted
        }
    }
}
