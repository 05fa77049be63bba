package com.tarnwell.zel;

import org.engine.lib.EngineActivity;

/** Test double of the game's activity: only its natives. */
public class AppActivity extends EngineActivity {
    public static native boolean nativeIsLandScape();

    public static native boolean nativeIsDebug();
}
