package com.tarnwell.zel.map;

/** Variant without any method: every lookup fails. */
public final class AMapHelper {
    private AMapHelper() {
    }
}
