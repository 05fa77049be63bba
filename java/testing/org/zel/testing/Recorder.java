package org.zel.testing;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * What the test doubles were asked, and what they answer. Each call is kept as one text,
 * "Class.method(arg1,arg2)": texts as they are, null as "null", byte arrays as lowercase
 * hex, chars as their number. Answers are set per "Class.method" key.
 */
public final class Recorder {
    private static final List<String> calls = new ArrayList<>();
    private static final List<String> threads = new ArrayList<>();
    private static final Map<String, Object> answers = new HashMap<>();

    private Recorder() {
    }

    /** Records one call. */
    public static synchronized void record(String name, Object... args) {
        StringBuilder b = new StringBuilder(name).append('(');
        for (int i = 0; i < args.length; i++) {
            if (i > 0) {
                b.append(',');
            }
            b.append(render(args[i]));
        }
        calls.add(b.append(')').toString());
        threads.add(Thread.currentThread().getName());
    }

    private static String render(Object v) {
        if (v == null) {
            return "null";
        }
        if (v instanceof byte[]) {
            StringBuilder s = new StringBuilder();
            for (byte x : (byte[]) v) {
                s.append(String.format("%02x", x & 0xff));
            }
            return s.toString();
        }
        if (v instanceof Character) {
            return Integer.toString((Character) v);
        }
        return v.toString();
    }

    /** The calls recorded so far, oldest first. */
    public static synchronized String[] calls() {
        return calls.toArray(new String[0]);
    }

    /** The names of the threads the calls came on, in the same order. */
    public static synchronized String[] threads() {
        return threads.toArray(new String[0]);
    }

    /** Forgets calls and answers. */
    public static synchronized void clear() {
        calls.clear();
        threads.clear();
        answers.clear();
    }

    /** Sets the answer for `key` (a text, Integer, Boolean, int[], byte[] or null). */
    public static synchronized void setAnswer(String key, Object value) {
        answers.put(key, value);
    }

    public static void setString(String key, String value) {
        setAnswer(key, value);
    }

    public static void setInt(String key, int value) {
        setAnswer(key, value);
    }

    public static void setBoolean(String key, boolean value) {
        setAnswer(key, value);
    }

    public static void setInts(String key, int[] value) {
        setAnswer(key, value);
    }

    public static void setBytes(String key, byte[] value) {
        setAnswer(key, value);
    }

    /** The answer for `key`, or `fallback` when none was set (a set null stays null). */
    @SuppressWarnings("unchecked")
    public static synchronized <T> T answer(String key, T fallback) {
        return answers.containsKey(key) ? (T) answers.get(key) : fallback;
    }

    /** Whether an answer was set for `key`. */
    public static synchronized boolean hasAnswer(String key) {
        return answers.containsKey(key);
    }
}
