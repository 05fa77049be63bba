package com.tarnwell.zel;

import java.util.LinkedHashSet;
import java.util.Set;
import java.util.UUID;

/** The push service on the desktop: settings kept in memory, a client id for the process. */
public final class PushReceiver {
    private static final String CLIENT_ID = UUID.randomUUID().toString().replace("-", "");
    private static boolean on;
    private static final Set<String> aliases = new LinkedHashSet<>();
    private static final Set<String> tags = new LinkedHashSet<>();
    private static int silentStart = -1;
    private static int silentHours;

    private PushReceiver() {
    }

    public static synchronized void turnOnPush() {
        on = true;
    }

    public static synchronized void turnOffPush() {
        on = false;
    }

    /** Whether push is on (for the desktop's own checks). */
    public static synchronized boolean isOn() {
        return on;
    }

    public static synchronized void bindAlias(String alias) {
        aliases.add(alias == null ? "" : alias);
    }

    public static synchronized void unBindAlias(String alias) {
        aliases.remove(alias == null ? "" : alias);
    }

    /** Silent from hour `beginHour` (0-23) for `hours` (0-23) hours; false for other values. */
    public static synchronized boolean setSilentTime(int beginHour, int hours) {
        if (beginHour < 0 || beginHour > 23 || hours < 0 || hours > 23) {
            return false;
        }
        silentStart = beginHour;
        silentHours = hours;
        return true;
    }

    public static synchronized String getClientId() {
        return CLIENT_ID;
    }

    /** Replaces the tags with the comma-separated `tagList`; returns how many were set. */
    public static synchronized int setTag(String tagList) {
        tags.clear();
        if (tagList != null) {
            for (String t : tagList.split(",")) {
                if (!t.trim().isEmpty()) {
                    tags.add(t.trim());
                }
            }
        }
        return tags.size();
    }

    public static synchronized boolean sendFeedbackMessage(String taskId, String messageId, int action) {
        if (taskId == null || taskId.isEmpty() || messageId == null || messageId.isEmpty()) {
            return false;
        }
        // Nothing to send it to on the desktop, and nothing kept: a game may send it for every
        // message it receives.
        return true;
    }
}
