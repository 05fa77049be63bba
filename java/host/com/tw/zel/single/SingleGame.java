package com.tw.zel.single;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayDeque;

/**
 * The local single-player game server on the desktop. Packets carry the 12-byte
 * little-endian header (type, length, pass-through). Every request is answered with a
 * packet of the same type and pass-through whose payload is the server's turn number
 * (4 bytes) followed by the request's payload; a heartbeat (21102) gets its reply (21103).
 * Requests through SingleGameReq are answered at once, those through SingleGameSendToSrv
 * one per SingleGameRunOnce. All calls come from the engine's main thread, and so do the
 * answers, as the engine needs.
 */
public final class SingleGame {
    private static final int HEADER = 12;
    private static final int HEARTBEAT = 21102;
    private static final int HEARTBEAT_REPLY = 21103;

    private static final ArrayDeque<byte[]> inbox = new ArrayDeque<>();
    private static boolean running = true;
    private static int turn;

    private SingleGame() {
    }

    /** Hands a packet to the engine's message handler. */
    public static native void SendToClt(byte[] data, int len);

    public static synchronized boolean SingleGameInit() {
        running = true;
        return true;
    }

    public static synchronized boolean SingleGameDestory() {
        running = false;
        inbox.clear();
        turn = 0;
        return true;
    }

    public static synchronized boolean SingleGameReboot() {
        inbox.clear();
        turn = 0;
        running = true;
        return true;
    }

    public static synchronized boolean SingleGameStop() {
        boolean was = running;
        running = false;
        inbox.clear();
        return was;
    }

    /** Queues a packet; false when stopped or the packet is malformed. */
    public static synchronized boolean SingleGameSendToSrv(byte[] data, int len) {
        byte[] packet = packet(data, len);
        if (!running || packet == null) {
            return false;
        }
        inbox.add(packet);
        return true;
    }

    /** Answers a packet at once; false when stopped or the packet is malformed. */
    public static synchronized boolean SingleGameReq(byte[] data, int len) {
        byte[] packet = packet(data, len);
        if (!running || packet == null) {
            return false;
        }
        answer(packet);
        return true;
    }

    /** Answers one queued packet; false when there was none. */
    public static synchronized boolean SingleGameRunOnce() {
        byte[] packet = running ? inbox.poll() : null;
        if (packet == null) {
            return false;
        }
        answer(packet);
        return true;
    }

    private static byte[] packet(byte[] data, int len) {
        if (data == null || len < HEADER || len > data.length) {
            return null;
        }
        byte[] copy = java.util.Arrays.copyOf(data, len);
        int stated = ByteBuffer.wrap(copy).order(ByteOrder.LITTLE_ENDIAN).getInt(4);
        return stated == len ? copy : null;
    }

    private static void answer(byte[] request) {
        ByteBuffer in = ByteBuffer.wrap(request).order(ByteOrder.LITTLE_ENDIAN);
        int type = in.getInt(0);
        int pass = in.getInt(8);
        int payload = request.length - HEADER;
        byte[] reply;
        if (type == HEARTBEAT) {
            reply = new byte[request.length];
            System.arraycopy(request, 0, reply, 0, request.length);
            ByteBuffer.wrap(reply).order(ByteOrder.LITTLE_ENDIAN).putInt(0, HEARTBEAT_REPLY);
        } else {
            turn++;
            reply = new byte[HEADER + 4 + payload];
            ByteBuffer out = ByteBuffer.wrap(reply).order(ByteOrder.LITTLE_ENDIAN);
            out.putInt(type).putInt(reply.length).putInt(pass).putInt(turn);
            out.put(request, HEADER, payload);
        }
        try {
            SendToClt(reply, reply.length);
        } catch (UnsatisfiedLinkError ignored) {
            // a library without the network engine: nobody to answer
        }
    }
}
