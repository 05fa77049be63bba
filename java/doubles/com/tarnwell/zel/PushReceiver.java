package com.tarnwell.zel;

import org.zel.testing.Recorder;

/** Test double of the push service; answers under "PushReceiver.<method>". */
public final class PushReceiver {
    private PushReceiver() {
    }

    public static void turnOnPush() { Recorder.record("PushReceiver.turnOnPush"); }
    public static void turnOffPush() { Recorder.record("PushReceiver.turnOffPush"); }
    public static void bindAlias(String a) { Recorder.record("PushReceiver.bindAlias", a); }
    public static void unBindAlias(String a) { Recorder.record("PushReceiver.unBindAlias", a); }

    /** Default true. */
    public static boolean setSilentTime(int a, int b) {
        Recorder.record("PushReceiver.setSilentTime", a, b);
        return Recorder.answer("PushReceiver.setSilentTime", Boolean.TRUE);
    }

    /** Default "double-client-id"; may be set to null. */
    public static String getClientId() {
        Recorder.record("PushReceiver.getClientId");
        return Recorder.answer("PushReceiver.getClientId", "double-client-id");
    }

    /** Default 1. */
    public static int setTag(String a) {
        Recorder.record("PushReceiver.setTag", a);
        return Recorder.answer("PushReceiver.setTag", 1);
    }

    /** Default true. */
    public static boolean sendFeedbackMessage(String a, String b, int c) {
        Recorder.record("PushReceiver.sendFeedbackMessage", a, b, c);
        return Recorder.answer("PushReceiver.sendFeedbackMessage", Boolean.TRUE);
    }
}
