package com.tarnwell.zel;

import org.engine.lib.EngineActivity;

/** The game's activity: the engine's activity plus the two questions the app asks. */
public class AppActivity extends EngineActivity {
    /** Whether the game runs in landscape (from its launch configuration). */
    public static native boolean nativeIsLandScape();

    /** Whether this is a debug build. */
    public static native boolean nativeIsDebug();

    /** The frame size {width, height} of the launch configuration, read afresh. */
    public static native int[] nativeConfiguredFrameSize();

    /** Runs the host for the game; with --watch, a watching host that relaunches it. */
    public static void main(String[] args) {
        if (java.util.Arrays.asList(args).contains("--watch")) {
            System.exit(new org.engine.lib.WatchHost(new AppActivity()).run(args));
        }
        System.exit(new AppActivity().run(args));
    }

    @Override
    protected int[] configuredFrameSize() {
        try {
            return nativeConfiguredFrameSize();
        } catch (UnsatisfiedLinkError e) {
            return null;
        }
    }

    @Override
    protected void onCreated() {
        try {
            say("orientation: " + (nativeIsLandScape() ? "landscape" : "portrait")
                    + ", debug build: " + nativeIsDebug());
        } catch (UnsatisfiedLinkError e) {
            say("the library does not answer orientation and debug questions");
        }
    }
}
