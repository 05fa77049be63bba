package org.zel.testing;

import com.tarnwell.zel.AppActivity;
import com.tarnwell.zel.Encrypt;
import com.tarnwell.zel.SdkHelper;
import com.tw.zel.single.SingleGame;
import java.util.concurrent.atomic.AtomicReference;
import org.engine.lib.ZelVideoViewHelper;

/**
 * Calls the natives the way the Java host does, on the calling thread or on a new Java
 * thread that is joined before returning. Exceptions from the native side (including
 * UnsatisfiedLinkError) are rethrown on the caller's thread.
 */
public final class Trigger {
    private Trigger() {
    }

    private interface Call<T> {
        T run();
    }

    private static <T> T onThread(String name, Call<T> call) {
        AtomicReference<T> result = new AtomicReference<>();
        AtomicReference<Throwable> failure = new AtomicReference<>();
        Thread t = new Thread(() -> {
            try {
                result.set(call.run());
            } catch (Throwable e) {
                failure.set(e);
            }
        }, name);
        t.start();
        try {
            t.join();
        } catch (InterruptedException e) {
            throw new IllegalStateException(e);
        }
        if (failure.get() instanceof RuntimeException) {
            throw (RuntimeException) failure.get();
        }
        if (failure.get() instanceof Error) {
            throw (Error) failure.get();
        }
        return result.get();
    }

    public static void sdkResult(String text, boolean newThread) {
        if (newThread) {
            onThread("zel-test-result", () -> {
                SdkHelper.onExcuteResult(text);
                return null;
            });
        } else {
            SdkHelper.onExcuteResult(text);
        }
    }

    public static void sdkHandlerResult(int type, String text, boolean newThread) {
        if (newThread) {
            onThread("zel-test-result", () -> {
                SdkHelper.onExcuteHandlerResult(type, text);
                return null;
            });
        } else {
            SdkHelper.onExcuteHandlerResult(type, text);
        }
    }

    public static boolean isLandScape(boolean newThread) {
        return newThread ? onThread("zel-test-ui", AppActivity::nativeIsLandScape) : AppActivity.nativeIsLandScape();
    }

    public static boolean isDebug(boolean newThread) {
        return newThread ? onThread("zel-test-ui", AppActivity::nativeIsDebug) : AppActivity.nativeIsDebug();
    }

    public static byte[] encrypt(String text, boolean newThread) {
        return newThread ? onThread("zel-test-crypto", () -> Encrypt.onEncrypt(text)) : Encrypt.onEncrypt(text);
    }

    public static String decrypt(String data, boolean newThread) {
        return newThread ? onThread("zel-test-crypto", () -> Encrypt.onDecrypt(data)) : Encrypt.onDecrypt(data);
    }

    public static void sendToClt(byte[] data, int len) {
        SingleGame.SendToClt(data, len);
    }

    public static void videoEvent(int index, int event, int argument) {
        ZelVideoViewHelper.nativeExecuteVideoCallback(index, event, argument);
    }

    public static void chatEvent(int index, String first, String second) {
        ZelVideoViewHelper.nativeExecuteChatCallback(index, first, second);
    }

    /** The name of the Java thread that runs this call (for thread checks from native code). */
    public static String currentThreadName() {
        return Thread.currentThread().getName();
    }

    /** Whether a live Java thread has this name. */
    public static boolean threadAlive(String name) {
        for (Thread t : Thread.getAllStackTraces().keySet()) {
            if (t.getName().equals(name) && t.isAlive()) {
                return true;
            }
        }
        return false;
    }

    /** A static that throws, for the exception paths. */
    public static int fail(String message) {
        throw new IllegalStateException(message);
    }

    /** Echoes a text, for the string round trips. */
    public static String echo(String text) {
        return text;
    }

    /** The text's UTF-16 length, to tell surrogate pairs from replacement characters. */
    public static int utf16Length(String text) {
        return text == null ? -1 : text.length();
    }
}
