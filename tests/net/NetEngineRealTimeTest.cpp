// The connection on the real clock, where real time is what is tested: the worker's wait while
// the receive buffer is full, a stream paced by the server's own timer, and a quiet link's
// worker sleeping until its next rule comes due.
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace zeltest {
namespace {

using std::chrono::milliseconds;
using zelserver::GameServerOptions;

class RealTimeTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        zelframe::NetClock::resetForTesting();  // the engine's clock runs
    }
};

// While the receive buffer is full and the main thread delivers nothing, the worker stops
// asking for input instead of spinning: each pass waits out its 30 ms, however fast or slow
// the machine; it reads on once packets are taken.
TEST_F(RealTimeTest, FullReceiveBufferPausesReading) {
    constexpr int kPackets = 2000;  // 2 MB: far more than the receive buffer holds
    GameServerOptions options;
    options.streamCount = kPackets;
    options.streamPayload = 1024 - zelframe::PACKET_HEADER_LEN;
    StartServer(options);
    Connect();
    // Full: nothing taken out, and no room left for one more read of a chunk.
    ASSERT_TRUE(Until([&] {
        return net->getReceivedByteCount() + CNetEngine::kRecvChunk >= CNetEngine::kRecvBufferSize;
    }));
    ASSERT_TRUE(WaitPasses(3));
    const uint64_t full = net->getReceivedByteCount();
    const uint64_t before = net->getWorkerPassCount();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(milliseconds(300));
    const uint64_t passes = net->getWorkerPassCount() - before;
    const auto waited =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    // A pass that waits is at least 30 ms long; a spinning worker makes thousands.
    EXPECT_LE(passes, uint64_t(waited.count()) / 30 + 2) << waited.count() << " ms";
    EXPECT_EQ(net->getReceivedByteCount(), full);
    ASSERT_TRUE(FramesUntil([&] { return caller.count(kOnMessage) >= size_t(kPackets); }));
    EXPECT_EQ(caller.count(kOnMessage), size_t(kPackets));
    EXPECT_EQ(caller.count(kOnNetLower) + caller.count(kOnNetClose) + caller.count(kOnClose), 0u);
}

// Eight seconds of 50 packets a second from the server's timer at 30 frames a second: all
// arrive in order, at most one message event ever waits, and once the worker has seen the
// server's close, onClose comes within two frames.
TEST_F(RealTimeTest, PacedStreamKeepsEventsCurrent) {
    constexpr int kPackets = 50 * 8;
    GameServerOptions options;
    options.streamCount = kPackets;
    options.streamInterval = milliseconds(20);
    StartServer(options);
    Connect();
    const auto frameTime = milliseconds(33);
    auto next = std::chrono::steady_clock::now();
    size_t mostPending = 0;
    const auto end = next + 3 * kGuard;
    while (caller.count(kOnMessage) < size_t(kPackets)) {
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "stream stalled";
        next += frameTime;
        std::this_thread::sleep_until(next);
        mostPending = std::max(mostPending, net->pendingEventCount());
        Frame();
    }
    const std::vector<Call> got = caller.of(kOnMessage);
    for (int i = 0; i < kPackets; ++i) {
        const Bytes want = Packet(zelserver::PACKET_TYPE_STREAM,
                                  zelserver::StreamPayload(i, options.streamPayload), i);
        ASSERT_EQ(got[size_t(i)].bytes, AsString(want)) << i;
    }
    EXPECT_LE(mostPending, 1u);
    server->closeAll();
    ASSERT_TRUE(Until([&] { return !net->isConnected(); }));
    EXPECT_LE(FramesUntilClosed(), 2);
    EXPECT_EQ(caller.count(kOnNetLower) + caller.count(kOnNetClose), 0u);
}

// A connected link with nothing to send or receive wakes its worker only when a rule can act
// (the first heartbeat 15 s after the connect), not every 30 ms: two quiet seconds cost at most
// the wake-up still on its way from the last wait. A slower machine can only wake less.
TEST_F(RealTimeTest, QuietLinkSleepsUntilItsNextRule) {
    StartServer();
    Connect();
    Sync();
    const uint64_t before = net->getWorkerWakeupCount();
    std::this_thread::sleep_for(milliseconds(2000));
    EXPECT_LE(net->getWorkerWakeupCount() - before, 2u);
    EXPECT_TRUE(net->isConnected());
    EXPECT_EQ(server->heartbeatCount(), 0u);
}

// On the running clock a heartbeat still leaves at its second though the worker sleeps: a
// step of 14 s leaves less than a second to the 15th, and the worker's timer, set on the boot
// clock, fires for it without a pass in between.
TEST_F(RealTimeTest, HeartbeatTimerFiresOnTheRunningClock) {
    StartServer();
    Connect();
    Sync();
    zelframe::NetClock::advanceForTesting(14000);
    ASSERT_TRUE(WaitPasses(2));
    const uint64_t before = net->getWorkerWakeupCount();
    ASSERT_TRUE(server->waitForHeartbeats(1, kGuard));
    EXPECT_GE(Elapsed(), 15);
    // The timer, the heartbeat's own wake-up and its write; never a pass every 30 ms.
    EXPECT_LE(net->getWorkerWakeupCount() - before, 4u);
    EXPECT_EQ(server->heartbeatCount(), 1u);
}

// On the running clock the connect limit, the weak link and the lost link each come at their
// second by the worker's timer: a step leaves less than a second to the rule, and a handful of
// wake-ups (not one every 30 ms) see the event posted.
TEST_F(RealTimeTest, TimerRulesFireOnTheRunningClock) {
    struct Case {
        const char* name;
        bool connect;    // connected to a server that never answers heartbeats
        int64_t stepMs;  // clock step after the connect (or the Start)
        int event;       // the handler that must be called
    };
    const Case cases[] = {
        {"connect limit", false, 3000, kOnConnect},
        {"weak link", true, 30000, kOnNetLower},
        {"lost link", true, 75000, kOnNetClose},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        caller.calls.clear();
        std::unique_ptr<StuckListener> stuck;
        if (c.connect) {
            GameServerOptions options;
            options.heartbeatReply = false;
            StartServer(options);
            Connect();
        } else {
            stuck = std::make_unique<StuckListener>();
            connectSecond = zelframe::NetClock::nowSec();
            ASSERT_GT(net->Start("127.0.0.1", stuck->port, 3), 0);
        }
        ASSERT_TRUE(WaitPasses(2));
        zelframe::NetClock::advanceForTesting(c.stepMs);
        ASSERT_TRUE(WaitPasses(2));
        const uint64_t before = net->getWorkerWakeupCount();
        ASSERT_TRUE(FramesUntil([&] { return caller.count(c.event) > 0; }));
        EXPECT_LE(net->getWorkerWakeupCount() - before, 8u);
        EXPECT_GE(Elapsed(), static_cast<int>(c.stepMs / 1000) + 1);
        if (c.event == kOnConnect) {
            EXPECT_EQ(caller.of(kOnConnect).back().ints, std::vector<int>{0});
        }
        net->Stop();
        server.reset();
    }
}

// On the running clock the waiting limit still ends a silent link on time, though the worker
// sleeps in between: its timer on the boot clock fires for the limit, and a handful of
// wake-ups see the probe out and the link dropped.
TEST_F(RealTimeTest, WaitingLimitFiresWhileTheWorkerSleeps) {
    GameServerOptions options;
    options.heartbeatReply = false;
    StartServer(options);
    Connect();
    Sync();
    net->setNetDisconnectWaitingTime(1);
    const uint64_t before = net->getWorkerWakeupCount();
    const int asked = zelframe::NetClock::nowSec();
    net->startNetDisconnectWaiting();
    ASSERT_TRUE(server->waitForHeartbeats(1, kGuard));
    ASSERT_TRUE(Until([&] { return !net->isConnected(); }));
    // More than one whole second after the probe's second.
    EXPECT_GE(zelframe::NetClock::nowSec() - asked, 2);
    EXPECT_LE(net->getWorkerWakeupCount() - before, 8u);
    Drain();
    EXPECT_EQ(caller.count(kOnNetClose), 1u);
    EXPECT_EQ(caller.count(kOnClose), 1u);
}

}  // namespace
}  // namespace zeltest
