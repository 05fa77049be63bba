package com.tarnwell.zel;

import org.engine.lib.EngineActivity;

/** The game's activity: the engine's activity plus the two questions the app asks. */
public class AppActivity extends EngineActivity {
    /** Whether the game runs in landscape (from its launch configuration). */
    public static native boolean nativeIsLandScape();

    /** Whether this is a debug build. */
    public static native boolean nativeIsDebug();

    /** Runs the host for the game. */
    public static void main(String[] args) {
        System.exit(new AppActivity().run(args));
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
