package com.tarnwell.zel;

/** The engine's string cipher for Java code. */
public final class Encrypt {
    private Encrypt() {
    }

    /** The text enciphered (padded to whole blocks). */
    public static native byte[] onEncrypt(String text);

    /** The data deciphered, read up to its first zero. */
    public static native String onDecrypt(String data);
}
