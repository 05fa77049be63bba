package org.engine.lib;

import java.io.File;

/** The desktop host's command line. */
public final class HostOptions {
    /** Resource root of the game. */
    public File game = new File(".");
    /** Writable directory; null picks the game's own (WritableDir.forGame). */
    public File writable;
    /** Start from an empty writable directory (the game's own only). */
    public boolean fresh;
    /** Frames to run; 0 runs until a script quits. */
    public long frames;
    /** Directory for PNG frames; null takes none. */
    public File shots;
    /** A shot every this many frames. */
    public int shotEvery = 1;
    /** Frame size the host makes its GL view with; 0 lets the app make its own view. */
    public int width;
    /** Frame height; see width. */
    public int height;
    /** Deltas of exactly the frame interval, frames as fast as possible. */
    public boolean fixedDt;
    /** Frame before which the app goes to the background; 0 for never. */
    public long backgroundAt;
    /** Frame before which the app comes back; 0 for never. */
    public long foregroundAt;
    /** Exit non-zero when script errors escaped. */
    public boolean strict;
    /** End the run at the first script error that escaped. */
    public boolean failFast;
    /** Run on when the same script error escapes every frame (by default the run ends). */
    public boolean keepGoing;
    /** Touches to replay; null for none. */
    public File input;
    /** Add shots to a folder that already holds some instead of clearing it. */
    public boolean shotsKeep;
    /** Whether the screen reports a notch. */
    public boolean notch;
    /** Notch height in pixels. */
    public int notchHeight;
    /** Notch width in pixels. */
    public int notchWidth;
    /** Network status to report ("none", "wifi", "mobile"); null: the machine's interfaces. */
    public String network;
    /** Network status switches: frame before which it applies, and the status. */
    public final java.util.TreeMap<Long, String> networkAt = new java.util.TreeMap<>();
    /** Show the GL view in a desktop window. */
    public boolean window;
    /** Relaunch the game whenever a file under its folder changes. */
    public boolean watch;
    /** The X11 window a watching host owns and this launch draws into; 0 for none. */
    public long windowId;
    /** Usage text was asked for. */
    public boolean help;

    /** The usage text. */
    public static final String USAGE = String.join("\n",
            "usage: zel-run [options]",
            "  --game DIR            resource root of the game",
            "  --frames N            stop after N frames (default: until a script quits)",
            "  --shots DIR           write PNG frames to DIR",
            "  --shot-every K        one PNG every K frames (default 1; needs --shots)",
            "  --shots-keep          keep what the shots folder holds (default: clear earlier shots)",
            "  --size WxH            the host makes the GL view with this frame size",
            "  --writable DIR        writable directory of the app (default: one per game folder,",
            "                        under $TMPDIR/zelgame-writable)",
            "  --fresh               empty the game's own writable directory first",
            "  --fixed-dt            fixed frame delta, frames as fast as possible",
            "  --background-at N     send the app to the background before frame N",
            "  --foreground-at N     bring the app back before frame N",
            "  --strict              exit non-zero when a script error escaped a handler",
            "  --fail-fast           end the run (status 1) at the first script error that escaped",
            "  --keep-going          run on when the same script error escapes every frame for",
            "                        10 s of frames (default: the run ends with status 1)",
            "  --input FILE          replay touches: lines FRAME PHASE ID X Y (view pixels from",
            "                        the top-left; PHASE began|moved|ended|cancelled)",
            "  --notch               the screen has a notch (default size 80x32)",
            "  --notch-size H,W      the screen has a notch of height H and width W",
            "  --server HOST:PORT    use this game server instead of starting the reference one",
            "                        (IPv6: [::1]:PORT or ::1:PORT)",
            "  --no-server           start no game server",
            "  --server-log WHAT     what the reference server logs: events (default: connections,",
            "                        closes and faults, a summary), packets (every packet too), none",
            "  --net-log FILE        append the network engine's diagnostics to FILE",
            "  --no-update-server    start no update server (ZEL_UPDATE_SERVER stays unset)",
            "  --update-fault MODE   the update server misbehaves: slow, truncated, wrong-md5,",
            "                        drop, http500, bad-signature, unsigned, downgrade or replay",
            "  --network STATE       report the network as none, wifi or mobile",
            "  --network-at N:STATE  report STATE from frame N on (repeatable)",
            "  --service-log FILE    append why service calls returned false or nothing to FILE",
            "  --window              show the game in a desktop window: the mouse touches,",
            "                        focus lost/gained pause/resume, closing it backs out",
            "  --watch               relaunch the game when a file under its folder changes");

    /**
     * Parses a run's arguments as zel-run answers them: null once the usage is printed, for
     * --help (exitStatus[0] set to 0) or after a bad argument's message (set to 2).
     */
    public static HostOptions parseForRun(String[] args, int[] exitStatus) {
        HostOptions o;
        try {
            o = parse(args);
        } catch (IllegalArgumentException e) {
            System.err.println("zel-run: " + e.getMessage());
            System.err.println(USAGE);
            exitStatus[0] = 2;
            return null;
        }
        if (o.help) {
            System.out.println(USAGE);
            exitStatus[0] = 0;
            return null;
        }
        return o;
    }

    /** Parses the arguments; throws IllegalArgumentException with a message on bad input. */
    public static HostOptions parse(String[] args) {
        HostOptions o = new HostOptions();
        boolean shotEveryGiven = false;
        for (int i = 0; i < args.length; i++) {
            String a = args[i];
            switch (a) {
                case "--game": o.game = new File(value(args, ++i, a)); break;
                case "--writable": o.writable = new File(value(args, ++i, a)); break;
                case "--fresh": o.fresh = true; break;
                case "--frames": o.frames = positive(value(args, ++i, a), a); break;
                case "--shots": o.shots = new File(value(args, ++i, a)); break;
                case "--shot-every":
                    o.shotEvery = (int) Math.min(Integer.MAX_VALUE, positive(value(args, ++i, a), a));
                    shotEveryGiven = true;
                    break;
                case "--size": {
                    int[] wh = pair(value(args, ++i, a), "x", a);
                    o.width = wh[0];
                    o.height = wh[1];
                    break;
                }
                case "--fixed-dt": o.fixedDt = true; break;
                case "--background-at": o.backgroundAt = positive(value(args, ++i, a), a); break;
                case "--foreground-at": o.foregroundAt = positive(value(args, ++i, a), a); break;
                case "--strict": o.strict = true; break;
                case "--fail-fast": o.failFast = true; break;
                case "--keep-going": o.keepGoing = true; break;
                case "--input": o.input = new File(value(args, ++i, a)); break;
                case "--shots-keep": o.shotsKeep = true; break;
                case "--notch":
                    o.notch = true;
                    if (o.notchHeight == 0 && o.notchWidth == 0) {
                        o.notchHeight = 80;
                        o.notchWidth = 32;
                    }
                    break;
                case "--notch-size": {
                    int[] hw = pair(value(args, ++i, a), ",", a);
                    o.notch = true;
                    o.notchHeight = hw[0];
                    o.notchWidth = hw[1];
                    break;
                }
                case "--network": o.network = networkState(value(args, ++i, a), a); break;
                case "--network-at": {
                    String text = value(args, ++i, a);
                    int colon = text.indexOf(':');
                    if (colon < 0) {
                        throw new IllegalArgumentException(a + " needs N:STATE, not '" + text + "'");
                    }
                    o.networkAt.put(positive(text.substring(0, colon), a),
                            networkState(text.substring(colon + 1), a));
                    break;
                }
                case "--window": o.window = true; break;
                case "--watch": o.watch = true; break;
                case "--window-id": o.windowId = positive(value(args, ++i, a), a); break;
                case "-h":
                case "--help": o.help = true; break;
                default: throw new IllegalArgumentException("unknown option " + a);
            }
        }
        if (shotEveryGiven && o.shots == null) {
            throw new IllegalArgumentException("--shot-every needs --shots DIR");
        }
        if (o.shotsKeep && o.shots == null) {
            throw new IllegalArgumentException("--shots-keep needs --shots DIR");
        }
        if (o.fresh && o.writable != null) {
            // Emptying a folder the user named is one typo away from losing their files.
            throw new IllegalArgumentException("--fresh empties the game's own writable directory;"
                    + " with --writable DIR, empty DIR yourself");
        }
        if (!o.game.isDirectory() && !o.help) {
            throw new IllegalArgumentException("--game: no such directory: " + o.game);
        }
        return o;
    }

    private static String value(String[] args, int i, String option) {
        if (i >= args.length) {
            throw new IllegalArgumentException(option + " needs a value");
        }
        if (args[i].startsWith("--")) {
            throw new IllegalArgumentException(option + " needs a value, not the option " + args[i]);
        }
        return args[i];
    }

    private static String networkState(String text, String option) {
        if (text.equals("none") || text.equals("wifi") || text.equals("mobile")) {
            return text;
        }
        throw new IllegalArgumentException(option + " needs none, wifi or mobile, not '" + text + "'");
    }

    private static long positive(String text, String option) {
        try {
            long v = Long.parseLong(text.trim());
            if (v > 0) {
                return v;
            }
        } catch (NumberFormatException ignored) {
            // reported below
        }
        throw new IllegalArgumentException(option + " needs a positive whole number, not '" + text + "'");
    }

    private static int[] pair(String text, String separator, String option) {
        String[] parts = text.split(java.util.regex.Pattern.quote(separator), -1);
        if (parts.length == 2) {
            try {
                int a = Integer.parseInt(parts[0].trim());
                int b = Integer.parseInt(parts[1].trim());
                if (a > 0 && b > 0) {
                    return new int[] {a, b};
                }
            } catch (NumberFormatException ignored) {
                // reported below
            }
        }
        throw new IllegalArgumentException(option + " needs two positive numbers as A" + separator
                + "B, not '" + text + "'");
    }
}
