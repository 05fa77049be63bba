package com.tw.zel.single;

/** Variant with only the native: every lookup of the server's methods fails. */
public final class SingleGame {
    private SingleGame() {
    }

    public static native void SendToClt(byte[] data, int len);
}
