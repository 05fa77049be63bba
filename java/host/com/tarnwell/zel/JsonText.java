package com.tarnwell.zel;

import java.util.Map;

/** Compact JSON objects for the result texts the desktop services send. */
public final class JsonText {
    private JsonText() {
    }

    /** An object from keys and values in order: strings, numbers, booleans or null. */
    public static String object(Object... keysAndValues) {
        StringBuilder b = new StringBuilder("{");
        for (int i = 0; i + 1 < keysAndValues.length; i += 2) {
            if (i > 0) {
                b.append(',');
            }
            quote(b, String.valueOf(keysAndValues[i]));
            b.append(':');
            value(b, keysAndValues[i + 1]);
        }
        return b.append('}').toString();
    }

    /** An object from a map, in the map's order. */
    public static String object(Map<String, ?> members) {
        StringBuilder b = new StringBuilder("{");
        boolean first = true;
        for (Map.Entry<String, ?> e : members.entrySet()) {
            if (!first) {
                b.append(',');
            }
            first = false;
            quote(b, e.getKey());
            b.append(':');
            value(b, e.getValue());
        }
        return b.append('}').toString();
    }

    private static void value(StringBuilder b, Object v) {
        if (v == null) {
            b.append("null");
        } else if (v instanceof Number || v instanceof Boolean) {
            b.append(v);
        } else {
            quote(b, v.toString());
        }
    }

    private static void quote(StringBuilder b, String s) {
        b.append('"');
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            switch (c) {
                case '"': b.append("\\\""); break;
                case '\\': b.append("\\\\"); break;
                case '\n': b.append("\\n"); break;
                case '\r': b.append("\\r"); break;
                case '\t': b.append("\\t"); break;
                default:
                    if (c < 0x20) {
                        b.append(String.format("\\u%04x", (int) c));
                    } else {
                        b.append(c);
                    }
            }
        }
        b.append('"');
    }
}
