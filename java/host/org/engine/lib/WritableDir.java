package org.engine.lib;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileVisitResult;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.SimpleFileVisitor;
import java.nio.file.attribute.BasicFileAttributes;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;

/**
 * The writable directory a game gets when the command line names none: one of its own per game
 * folder, so one game's downloads, updates and settings never replace another's scripts.
 */
final class WritableDir {
    /** System property naming the game folder a staged copy was made from. */
    static final String ORIGIN_PROPERTY = "zel.game.origin";

    private WritableDir() {
    }

    /**
     * $TMPDIR/zelgame-writable/NAME (the JVM's temporary directory without TMPDIR), NAME made
     * from the game folder's absolute path: readable, and unique through a digest of it.
     */
    static File forGame(File game) {
        String tmp = System.getenv("TMPDIR");
        File base = new File(tmp != null && !tmp.isEmpty() ? tmp : System.getProperty("java.io.tmpdir"));
        String origin = System.getProperty(ORIGIN_PROPERTY);
        Path path = (origin != null && !origin.isEmpty() ? new File(origin) : game).toPath()
                .toAbsolutePath().normalize();
        return new File(new File(base, "zelgame-writable"), nameFor(path.toString()));
    }

    /** The path's letters, digits and . _ - (the last 80 of them) and 12 hex digits of its SHA-256. */
    static String nameFor(String absolutePath) {
        String readable = absolutePath.replaceAll("[^A-Za-z0-9._-]+", "_").replaceAll("^_+", "");
        if (readable.length() > 80) {
            readable = readable.substring(readable.length() - 80);
        }
        return (readable.isEmpty() ? "root" : readable) + "-" + digest(absolutePath);
    }

    private static String digest(String text) {
        try {
            byte[] hash = MessageDigest.getInstance("SHA-256").digest(text.getBytes(StandardCharsets.UTF_8));
            StringBuilder hex = new StringBuilder();
            for (int i = 0; i < 6; i++) {
                hex.append(String.format("%02x", hash[i] & 0xff));
            }
            return hex.toString();
        } catch (NoSuchAlgorithmException e) {
            throw new IllegalStateException("SHA-256 missing from the JDK", e);
        }
    }

    /** Deletes everything inside dir (symbolic links as links, never what they point at). */
    static void empty(File dir) throws IOException {
        Path top = dir.toPath();
        if (!Files.isDirectory(top)) {
            return;
        }
        Files.walkFileTree(top, new SimpleFileVisitor<Path>() {
            @Override
            public FileVisitResult visitFile(Path file, BasicFileAttributes attrs) throws IOException {
                Files.delete(file);
                return FileVisitResult.CONTINUE;
            }

            @Override
            public FileVisitResult postVisitDirectory(Path d, IOException failure) throws IOException {
                if (failure != null) {
                    throw failure;
                }
                if (!d.equals(top)) {
                    Files.delete(d);
                }
                return FileVisitResult.CONTINUE;
            }
        });
    }
}
