package com.tarnwell.zel;

/** Variant without any method: every lookup fails. */
public final class TwsdkHelper {
    private TwsdkHelper() {
    }
}
