package com.tarnwell.zel;

/** Variant without any method: every lookup fails. */
public final class Qh360SdkHelper {
    private Qh360SdkHelper() {
    }
}
