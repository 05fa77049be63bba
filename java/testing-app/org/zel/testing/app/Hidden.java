package org.zel.testing.app;

/** A class only a separate class loader knows, for the class-loader lookup paths. */
public final class Hidden {
    private Hidden() {
    }

    public static int answer() {
        return 42;
    }
}
