#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/MainLoop.h"
#include "net/NetClock.h"
#include "net/NetLog.h"
#include "net/ScriptHandlerCaller.h"
#include "net/Tools.h"
#include "net/net_engine.h"
#include "server/GameServer.h"
#include "support/LoopbackListener.h"

namespace zeltest {

using Bytes = std::vector<uint8_t>;
using zelframe::CNetEngine;

/// Handler references the fixture registers, one per event type.
enum Handler {
    kOnConnect = 11,
    kOnClose = 12,
    kOnMessage = 13,
    kOnNetLower = 14,
    kOnNetClose = 15,
    kOnNotify = 16,
};

/// One script call as the fake script engine saw it.
struct Call {
    int handler = 0;
    std::vector<int> ints;
    std::string bytes;
    uint64_t frame = 0;
    int second = 0;  ///< NetClock::nowSec() at the call.
};

/// Fake script engine: records every call and release, in order.
class RecordingCaller : public zelframe::ScriptHandlerCaller {
public:
    void call(int handler) override { record(handler, {}, {}); }
    void call(int handler, int a) override { record(handler, {a}, {}); }
    void call(int handler, int a, int b) override { record(handler, {a, b}, {}); }
    void call(int handler, const char* bytes, int len, int n) override {
        record(handler, {n}, std::string(bytes, static_cast<size_t>(len)));
    }
    void release(int handler) override { released.push_back(handler); }

    /// Calls of one handler.
    std::vector<Call> of(int handler) const {
        std::vector<Call> out;
        for (const Call& c : calls) {
            if (c.handler == handler) {
                out.push_back(c);
            }
        }
        return out;
    }
    size_t count(int handler) const {
        size_t n = 0;
        for (const Call& c : calls) {
            n += c.handler == handler ? 1 : 0;
        }
        return n;
    }

    std::vector<Call> calls;
    std::vector<int> released;
    /// Runs inside every call, after recording it (lets a test act from a handler).
    std::function<void(const Call&)> onCall;

private:
    void record(int handler, std::vector<int> ints, std::string bytes) {
        Call c;
        c.handler = handler;
        c.ints = std::move(ints);
        c.bytes = std::move(bytes);
        c.frame = engine::MainLoop::getInstance().getFrameCount();
        c.second = zelframe::NetClock::nowSec();
        calls.push_back(c);
        if (onCall) {
            onCall(calls.back());
        }
    }
};

/// Collects NetLog lines from any thread.
class LogCapture {
public:
    LogCapture() {
        zelframe::NetLog::setSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line);
        });
    }
    ~LogCapture() { zelframe::NetLog::setSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool contains(const std::string& needle) const {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& l : lines) {
            if (l.find(needle) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> snapshot() const {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

/// A listener whose accept queue is full, so a further connect never completes.
class StuckListener {
public:
    StuckListener() {
        port = listener.port();
        // Backlog 0 holds one connection; it takes the only place.
        filler = listener.connectClient();
    }
    ~StuckListener() { ::close(filler); }
    StuckListener(const StuckListener&) = delete;
    StuckListener& operator=(const StuckListener&) = delete;

    uint16_t port = 0;

private:
    LoopbackListener listener{0};
    int filler = -1;
};

/// A whole packet: header with `type`, `length` = 12 + payload size, `extra`, then payload.
inline Bytes Packet(int32_t type, const Bytes& payload, int32_t extra = 0) {
    Bytes b(zelframe::PACKET_HEADER_LEN + payload.size());
    zelframe::PacketBase h;
    h.type = type;
    h.length = static_cast<int32_t>(b.size());
    h.extra = extra;
    zelframe::WritePacketHeader(b.data(), h);
    std::copy(payload.begin(), payload.end(), b.begin() + zelframe::PACKET_HEADER_LEN);
    return b;
}

/// `n` bytes of a pattern that shows shifts and mix-ups.
inline Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
    }
    return b;
}

inline std::string AsString(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

/// An initialised engine with the recording caller and every handler registered, the test
/// thread playing the main thread, and a reference server on 127.0.0.1.
class EngineTest : public ::testing::Test {
protected:
    using ms = std::chrono::milliseconds;

    /// How long a wait may take before the test fails: only a guard against a hang, never
    /// the thing a test measures.
    static constexpr ms kGuard = ms(20000);

    void SetUp() override {
        zelframe::Tools::resetClockForTesting();
        zelframe::NetClock::resetForTesting();
        // The engine's clock moves only when a test steps it.
        zelframe::NetClock::freezeForTesting();
        net = new CNetEngine();
        ASSERT_TRUE(net->Init());
        net->setScriptHandlerCaller(&caller);
        net->registerScriptHandler(kOnConnect, CNetEngine::TYPE_ONCONNECT);
        net->registerScriptHandler(kOnClose, CNetEngine::TYPE_ONCLOSE);
        net->registerScriptHandler(kOnMessage, CNetEngine::TYPE_ONMESSAGE);
        net->registerScriptHandler(kOnNetLower, CNetEngine::TYPE_ONNETLOWER);
        net->registerScriptHandler(kOnNetClose, CNetEngine::TYPE_ONNETCLOSE);
    }

    void TearDown() override {
        if (net != nullptr) {
            net->release();
            net = nullptr;
        }
        server.reset();
        zelframe::Tools::resetClockForTesting();
        zelframe::NetClock::resetForTesting();
    }

    /// Starts the reference server with `options`.
    void StartServer(zelserver::GameServerOptions options = {}) {
        server = std::make_unique<zelserver::GameServer>(std::move(options));
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
    }

    /// One frame on the test thread.
    static void Frame() { engine::MainLoop::getInstance().mainLoop(); }

    /// Runs frames until `done` holds; false after `timeout`.
    bool FramesUntil(const std::function<bool()>& done, ms timeout = kGuard) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            Frame();
            std::this_thread::sleep_for(ms(2));
        }
        return true;
    }

    /// Frames run until the onClose reaches its handler (at most `most`, when it never does);
    /// call once the worker has seen the close, so that only delivery is counted.
    int FramesUntilClosed(int most = 30) {
        int frames = 0;
        while (caller.count(kOnClose) == 0 && frames < most) {
            Frame();
            ++frames;
        }
        return frames;
    }

    /// Waits, running no frame, until `done` holds; false after `timeout`.
    static bool Until(const std::function<bool()>& done, ms timeout = kGuard) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return true;
    }

    /// Waits until `n` worker passes that began after this call have run their checks (the
    /// worker is woken for each), so n >= 2 means a whole pass saw the state at the call.
    bool WaitPasses(unsigned n = 2, ms timeout = kGuard) {
        return net->awaitWorkerPasses(n, timeout);
    }

    /// Waits until the engine has read `bytes` since the Start, and the pass that read them
    /// has posted its events; false after the guard.
    bool WaitReceived(uint64_t bytes) {
        return Until([&] { return net->getReceivedByteCount() >= bytes; }) && WaitPasses(2);
    }

    /// Delivers every queued event, one frame each.
    void Drain() {
        for (int i = 0; i < 1000 && net->pendingEventCount() > 0; ++i) {
            Frame();
        }
    }

    /// Lets everything under way at the current clock finish, however slow the machine: a
    /// whole worker pass runs the clock checks; while connected to a server that reads, the
    /// server reads all the engine queued and writes every answer, the engine reads those;
    /// then every event is delivered. One connection per server.
    void Sync() {
        Settle();
        Drain();
    }

    /// Sync() without the delivery: what is under way is read and its events are queued.
    void Settle() {
        ASSERT_TRUE(WaitPasses(2));
        if (server && net->isConnected()) {
            ASSERT_TRUE(server->waitForBytesRead(net->getQueuedByteCount(), kGuard));
            ASSERT_TRUE(server->waitForOutputWritten(kGuard));
            const uint64_t written = server->bytesWritten();
            ASSERT_TRUE(Until(
                [&] { return !net->isConnected() || net->getReceivedByteCount() >= written; }));
            ASSERT_TRUE(WaitPasses(2));
        }
    }

    /// Moves the clock on by `seconds`, then Sync().
    void Advance(int seconds) {
        zelframe::NetClock::advanceForTesting(static_cast<int64_t>(seconds) * 1000);
        Sync();
    }

    /// Connects to the server and delivers the onConnect(1).
    void Connect(int timeoutSec = 5) {
        // Taken before the attempt, so Elapsed() never reads less than the engine's own count.
        connectSecond = zelframe::NetClock::nowSec();
        const int accepted = server->connectionCount();
        socketFd = net->Start("127.0.0.1", server->port(), timeoutSec);
        ASSERT_GT(socketFd, 0);
        ASSERT_TRUE(FramesUntil([&] { return caller.count(kOnConnect) > 0; }));
        ASSERT_EQ(caller.of(kOnConnect).back().ints, std::vector<int>{1});
        ASSERT_TRUE(net->isConnected());
        // The kernel completes the handshake before the server thread accepts; tests that
        // write from the server need it to know the connection.
        ASSERT_TRUE(server->waitForConnections(accepted + 1, kGuard));
    }

    /// Sends `bytes` through the engine.
    bool Send(const Bytes& bytes) {
        return net->Send(reinterpret_cast<const char*>(bytes.data()),
                         static_cast<int>(bytes.size()));
    }

    /// Seconds since the connect on the engine's clock.
    int Elapsed() const { return zelframe::NetClock::nowSec() - connectSecond; }

    RecordingCaller caller;
    CNetEngine* net = nullptr;
    std::unique_ptr<zelserver::GameServer> server;
    int connectSecond = 0;
    int socketFd = -1;  ///< What the last Connect's Start returned.
};

}  // namespace zeltest
