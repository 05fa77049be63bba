package com.tw.zel.single;

import org.zel.testing.Recorder;

/**
 * Test double of the local game server. Booleans answer under "SingleGame.<method>"
 * (default true). With bytes set under "SingleGame.<method>.reply", the call hands them
 * to SendToClt before it returns, on the same thread, as the real server does.
 */
public final class SingleGame {
    private SingleGame() {
    }

    public static native void SendToClt(byte[] data, int len);

    private static boolean call(String method, Object... args) {
        Recorder.record("SingleGame." + method, args);
        byte[] reply = Recorder.answer("SingleGame." + method + ".reply", null);
        if (reply != null) {
            SendToClt(reply, reply.length);
        }
        return Recorder.answer("SingleGame." + method, Boolean.TRUE);
    }

    public static boolean SingleGameSendToSrv(byte[] data, int len) { return call("SingleGameSendToSrv", data, len); }
    public static boolean SingleGameReq(byte[] data, int len) { return call("SingleGameReq", data, len); }
    public static boolean SingleGameInit() { return call("SingleGameInit"); }
    public static boolean SingleGameDestory() { return call("SingleGameDestory"); }
    public static boolean SingleGameReboot() { return call("SingleGameReboot"); }
    public static boolean SingleGameRunOnce() { return call("SingleGameRunOnce"); }
    public static boolean SingleGameStop() { return call("SingleGameStop"); }
}
