package org.engine.lib;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;

/**
 * Touches replayed from a file, one per line: FRAME PHASE ID X Y. FRAME is the host frame
 * before which the touch is sent, PHASE one of began, moved, ended, cancelled, X and Y view
 * pixels from the top-left corner, as the phone's view reports them. Blank lines and lines
 * starting with # are skipped.
 */
public final class TouchReplay {
    /** One touch: the phone's action code, pointer id and position. */
    public static final class Touch {
        public final int action;
        public final int id;
        public final float x;
        public final float y;

        Touch(int action, int id, float x, float y) {
            this.action = action;
            this.id = id;
            this.x = x;
            this.y = y;
        }
    }

    private static final String[] PHASES = {"began", "ended", "moved", "cancelled"};  // by action code

    private final Map<Long, List<Touch>> byFrame = new TreeMap<>();
    private int count;

    private TouchReplay() {
    }

    /** Reads the file; IOException, or IllegalArgumentException naming the line, when it cannot. */
    public static TouchReplay read(Path file) throws IOException {
        TouchReplay replay = new TouchReplay();
        List<String> lines = Files.readAllLines(file, StandardCharsets.UTF_8);
        for (int i = 0; i < lines.size(); i++) {
            String line = lines.get(i).trim();
            if (line.isEmpty() || line.startsWith("#")) {
                continue;
            }
            try {
                replay.add(line);
            } catch (IllegalArgumentException e) {
                throw new IllegalArgumentException(file + ":" + (i + 1) + ": " + e.getMessage()
                        + " (lines are FRAME PHASE ID X Y)");
            }
        }
        return replay;
    }

    private void add(String line) {
        String[] f = line.split("\\s+");
        if (f.length != 5) {
            throw new IllegalArgumentException("expected 5 fields, not " + f.length);
        }
        long frame;
        int id;
        float x;
        float y;
        try {
            frame = Long.parseLong(f[0]);
            id = Integer.parseInt(f[2]);
            x = Float.parseFloat(f[3]);
            y = Float.parseFloat(f[4]);
        } catch (NumberFormatException e) {
            throw new IllegalArgumentException("not a number: " + e.getMessage());
        }
        if (frame < 1) {
            throw new IllegalArgumentException("frames start at 1, not " + frame);
        }
        if (!Float.isFinite(x) || !Float.isFinite(y)) {
            throw new IllegalArgumentException("coordinates must be finite");
        }
        int action = -1;
        for (int a = 0; a < PHASES.length; a++) {
            if (PHASES[a].equals(f[1])) {
                action = a;
            }
        }
        if (action < 0) {
            throw new IllegalArgumentException("unknown phase '" + f[1] + "'");
        }
        byFrame.computeIfAbsent(frame, k -> new ArrayList<>()).add(new Touch(action, id, x, y));
        count++;
    }

    /** The touches to send before this frame, in file order. */
    public List<Touch> at(long frame) {
        List<Touch> touches = byFrame.get(frame);
        return touches == null ? Collections.emptyList() : touches;
    }

    /** Number of touches in the file. */
    public int size() {
        return count;
    }
}
