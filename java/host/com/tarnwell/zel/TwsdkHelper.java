package com.tarnwell.zel;

import java.security.SecureRandom;
import java.security.spec.KeySpec;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import javax.crypto.SecretKeyFactory;
import javax.crypto.spec.PBEKeySpec;

/**
 * The game's account service on the desktop: accounts in memory, one service thread that
 * answers every request through SdkHelper.onExcuteResult with a JSON text
 * {"method":..., "code":..., ...}; code 0 is success.
 */
public final class TwsdkHelper {
    /** Result codes. */
    public static final int OK = 0;
    public static final int WRONG_CREDENTIALS = 1;
    public static final int ACCOUNT_EXISTS = 2;
    public static final int WRONG_CAPTCHA = 3;
    public static final int BAD_REQUEST = 4;
    public static final int NOT_SIGNED_IN = 5;

    private static final long CAPTCHA_LIFETIME_MS = 5 * 60 * 1000;

    private static final class Account {
        byte[] salt;
        byte[] hash;  // null for accounts made by SMS captcha
        String phone = "";
    }

    private static final class Captcha {
        String code;
        long expiresAt;
    }

    // Touched on the service thread only.
    private static final Map<String, Account> accounts = new HashMap<>();
    private static final Map<String, Captcha> captchas = new HashMap<>();
    private static final SecureRandom random = new SecureRandom();
    private static String signedIn = "";
    private static String appVersion = "";

    private static final ExecutorService service = Executors.newSingleThreadExecutor(r -> {
        Thread t = new Thread(r, "twsdk");
        t.setDaemon(true);
        return t;
    });

    private TwsdkHelper() {
    }

    private static void answer(Object... members) {
        SdkHelper.result(JsonText.object(members));
    }

    private static byte[] hash(String password, byte[] salt) {
        try {
            KeySpec keySpec = new PBEKeySpec(password.toCharArray(), salt, 20_000, 256);
            return SecretKeyFactory.getInstance("PBKDF2WithHmacSHA256").generateSecret(keySpec).getEncoded();
        } catch (java.security.GeneralSecurityException e) {
            throw new IllegalStateException(e);
        }
    }

    private static String token() {
        byte[] b = new byte[16];
        random.nextBytes(b);
        StringBuilder s = new StringBuilder();
        for (byte x : b) {
            s.append(String.format("%02x", x & 0xff));
        }
        return s.toString();
    }

    private static boolean blank(String s) {
        return s == null || s.isEmpty();
    }

    private static void signIn(String method, String account) {
        signedIn = account;
        answer("method", method, "code", OK, "account", account, "token", token());
    }

    public static void login(String account, String password) {
        service.execute(() -> {
            Account a = blank(account) ? null : accounts.get(account);
            if (a == null || a.hash == null || !java.security.MessageDigest.isEqual(a.hash,
                    hash(password == null ? "" : password, a.salt))) {
                answer("method", "login", "code", WRONG_CREDENTIALS, "msg", "wrong account or password");
                return;
            }
            signIn("login", account);
        });
    }

    public static void loginByHistory() {
        service.execute(() -> {
            if (signedIn.isEmpty()) {
                answer("method", "loginByHistory", "code", NOT_SIGNED_IN, "msg", "no account signed in before");
            } else {
                signIn("loginByHistory", signedIn);
            }
        });
    }

    public static void checkAccountExist(String account) {
        service.execute(() -> answer("method", "checkAccountExist", "code", OK, "account",
                account == null ? "" : account, "exists", !blank(account) && accounts.containsKey(account)));
    }

    public static void register(String account, String password) {
        service.execute(() -> {
            if (blank(account) || blank(password)) {
                answer("method", "register", "code", BAD_REQUEST, "msg", "account and password must not be empty");
            } else if (accounts.containsKey(account)) {
                answer("method", "register", "code", ACCOUNT_EXISTS, "msg", "account exists");
            } else {
                Account a = new Account();
                a.salt = new byte[16];
                random.nextBytes(a.salt);
                a.hash = hash(password, a.salt);
                accounts.put(account, a);
                signIn("register", account);
            }
        });
    }

    public static void getSmsCaptcha(String phone) {
        getSmsCaptcha(phone, "");
    }

    /** Sends a code to the phone; on the desktop the "SMS" is a line on standard output. */
    public static void getSmsCaptcha(String phone, String purpose) {
        service.execute(() -> {
            if (blank(phone)) {
                answer("method", "getSmsCaptcha", "code", BAD_REQUEST, "msg", "no phone number");
                return;
            }
            Captcha c = new Captcha();
            c.code = String.format("%06d", random.nextInt(1_000_000));
            c.expiresAt = System.currentTimeMillis() + CAPTCHA_LIFETIME_MS;
            captchas.put(phone, c);
            System.out.println("[sms to " + phone + "] your code is " + c.code);
            answer("method", "getSmsCaptcha", "code", OK, "phone", phone, "purpose", purpose == null ? "" : purpose);
        });
    }

    // A code works once, within its lifetime.
    private static boolean takeCaptcha(String phone, String code) {
        Captcha c = blank(phone) ? null : captchas.get(phone);
        if (c == null || code == null || System.currentTimeMillis() > c.expiresAt || !c.code.equals(code)) {
            return false;
        }
        captchas.remove(phone);
        return true;
    }

    public static void registerBySmsCaptcha(String phone, String captcha) {
        service.execute(() -> {
            if (!takeCaptcha(phone, captcha)) {
                answer("method", "registerBySmsCaptcha", "code", WRONG_CAPTCHA, "msg", "wrong or expired code");
                return;
            }
            Account a = accounts.computeIfAbsent(phone, k -> new Account());
            a.phone = phone;
            signIn("registerBySmsCaptcha", phone);
        });
    }

    public static void bindMobile(String phone, String captcha) {
        service.execute(() -> {
            if (signedIn.isEmpty()) {
                answer("method", "bindMobile", "code", NOT_SIGNED_IN, "msg", "sign in first");
            } else if (!takeCaptcha(phone, captcha)) {
                answer("method", "bindMobile", "code", WRONG_CAPTCHA, "msg", "wrong or expired code");
            } else {
                accounts.get(signedIn).phone = phone;
                answer("method", "bindMobile", "code", OK, "account", signedIn, "phone", phone);
            }
        });
    }

    public static void setAppVersion(String version) {
        service.execute(() -> appVersion = version == null ? "" : version);
    }

    public static void event(String name) {
        record(new String[] {name});
    }

    public static void event(String name, String value) {
        record(new String[] {name, value});
    }

    public static void event(String name, String value, String extra) {
        record(new String[] {name, value, extra});
    }

    // The desktop has no analytics to send events to: only log lines are shown, none is kept
    // (a game reports events for as long as it runs).
    private static void record(String[] event) {
        if (event.length == 2 && "log".equals(event[0])) {
            service.execute(() -> System.out.println("[twsdk log] " + event[1]));
        }
    }

    /** A round trip through the service: answers with both texts; returns their total length. */
    public static int twsdk_test(String a, String b) {
        String x = a == null ? "" : a;
        String y = b == null ? "" : b;
        service.execute(() -> answer("method", "test", "code", OK, "a", x, "b", y, "version", appVersion));
        return x.length() + y.length();
    }
}
