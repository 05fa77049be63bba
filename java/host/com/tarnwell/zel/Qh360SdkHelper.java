package com.tarnwell.zel;

import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;

/** The partner platform's account on the desktop: one built-in user, answers on its own thread. */
public final class Qh360SdkHelper {
    private static final String USER = "qh360-desktop-user";
    private static final ExecutorService service = Executors.newSingleThreadExecutor(r -> {
        Thread t = new Thread(r, "qh360");
        t.setDaemon(true);
        return t;
    });
    private static int switches;  // service thread only

    private Qh360SdkHelper() {
    }

    public static void doSdkLogin(boolean landscape) {
        service.execute(() -> SdkHelper.result(JsonText.object("method", "third_login", "code", 0,
                "uid", USER, "landscape", landscape)));
    }

    public static void doSdkSwitchAccount(boolean landscape) {
        service.execute(() -> {
            switches++;
            SdkHelper.result(JsonText.object("method", "third_switchAccount", "code", 0,
                    "uid", USER + "-" + switches, "landscape", landscape));
        });
    }

    public static void doQuitGame() {
        service.execute(() -> SdkHelper.result(JsonText.object("method", "third_quitgame", "code", 0)));
    }
}
