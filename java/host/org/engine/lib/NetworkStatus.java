package org.engine.lib;

import java.net.NetworkInterface;
import java.net.SocketException;
import java.util.Collections;
import java.util.Locale;

/**
 * The network status the engine asks for: the machine's own interfaces, unless the host's
 * options make it "none", "wifi" or "mobile" (from the start, or from a given frame on).
 */
final class NetworkStatus {
    private static volatile String simulated;

    private NetworkStatus() {
    }

    /** Takes the starting state from the options (null: the interfaces answer). */
    static void configure(HostOptions o) {
        simulated = o.network;
    }

    /** Applies a switch the options ask for before this frame. */
    static void beforeFrame(long frame, HostOptions o) {
        String state = o.networkAt.get(frame);
        if (state != null) {
            simulated = state;
            EngineActivity.say("network: " + state + " from frame " + frame);
        }
    }

    /** "none", "wifi" or "mobile". */
    static String current() {
        String s = simulated;
        return s != null ? s : fromInterfaces();
    }

    /** Wireless and wired links count as "wifi", cellular-style ones as "mobile". */
    static String fromInterfaces() {
        String answer = "none";
        try {
            for (NetworkInterface nic : Collections.list(NetworkInterface.getNetworkInterfaces())) {
                if (!nic.isUp() || nic.isLoopback() || nic.isVirtual()
                        || !nic.getInetAddresses().hasMoreElements()) {
                    continue;
                }
                String name = nic.getName().toLowerCase(Locale.ROOT);
                if (name.startsWith("wwan") || name.startsWith("rmnet") || name.startsWith("ppp")
                        || name.startsWith("ccmni")) {
                    answer = answer.equals("none") ? "mobile" : answer;
                } else {
                    return "wifi";
                }
            }
        } catch (SocketException e) {
            return "none";
        }
        return answer;
    }
}
