// The network worker's own machinery: its wake-up racing the clearing of the pending flag,
// the bound on name lookups in flight, and Start with no worker running.
#include <netdb.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace zeltest {
namespace {

using std::chrono::milliseconds;

/// A point where one thread parks until another lets it go, usable from any thread.
struct Latch {
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool released = false;

    /// Called by the thread that parks: marks the point reached, then waits to be let go.
    void Park(milliseconds atMost) {
        std::unique_lock<std::mutex> lock(mutex);
        reached = true;
        changed.notify_all();
        changed.wait_for(lock, atMost, [&] { return released; });
    }
    bool WaitReached(milliseconds atMost) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, atMost, [&] { return reached; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

using WorkerTest = EngineTest;

// A Send that lands while the worker is between draining its wake-up descriptor and clearing
// the pending flag must leave the wake-up machinery working: its own packet leaves, and the
// next Send writes the descriptor again (with the flag cleared first, the racing Send wrote,
// the drain swallowed the write, the flag stayed set and no later Send ever woke the worker).
TEST_F(WorkerTest, SendRacingTheWakeUpClearIsNeverLost) {
    StartServer();
    // The hook is set while no worker runs; it parks the worker once, when armed.
    net->UnInit();
    auto latch = std::make_shared<Latch>();
    auto armed = std::make_shared<std::atomic<bool>>(false);
    net->setWakeDrainHookForTesting([latch, armed] {
        if (armed->exchange(false)) {
            latch->Park(kGuard);
        }
    });
    ASSERT_TRUE(net->Init());
    Connect();
    Sync();

    armed->store(true);
    const Bytes first = Packet(801, Pattern(20, 1));
    const Bytes racing = Packet(802, Pattern(20, 2));
    const Bytes after = Packet(803, Pattern(20, 3));
    EXPECT_TRUE(Send(first));  // wakes the worker, which drains and parks in the hook
    const bool parked = latch->WaitReached(kGuard);
    EXPECT_TRUE(Send(racing));  // between the drain and the clear
    latch->Release();
    ASSERT_TRUE(parked);
    ASSERT_TRUE(server->waitForPackets(2, kGuard));

    // The worker has passed the clear and sent both; nothing else wakes it on a frozen clock.
    const uint64_t writes = net->getWakeWriteCount();
    EXPECT_TRUE(Send(after));
    ASSERT_EQ(net->getWakeWriteCount(), writes + 1) << "the wake-up flag stuck";
    // On a frozen clock an idle connected worker waits for nothing but a wake-up.
    ASSERT_TRUE(server->waitForPackets(3, kGuard));
    const auto packets = server->packets();
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0].type, 801);
    EXPECT_EQ(packets[1].type, 802);
    EXPECT_EQ(packets[2].type, 803);
}

// However often a Start is retried while the resolver hangs, at most kMaxLookups lookups run;
// a Start that finds them all busy returns its socket and ends at the time limit like a lookup
// that never answers (onClose, then onConnect(0)); once the resolver answers, the slots free.
TEST_F(WorkerTest, HangingResolverHoldsAtMostTheLookupBound) {
    struct Hang {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::atomic<int> calls{0};
    };
    auto hang = std::make_shared<Hang>();
    net->setResolver([hang](const std::string&, sockaddr_storage&, socklen_t&) {
        hang->calls.fetch_add(1);
        std::unique_lock<std::mutex> lock(hang->mutex);
        hang->opened.wait_for(lock, kGuard, [&] { return hang->open; });
        return EAI_AGAIN;
    });
    net->setQuickLookupMs(0);
    for (int retry = 0; retry < 20; ++retry) {
        EXPECT_GT(net->Start("hangs.example", 4000, 5), 0) << retry;
        EXPECT_EQ(net->getState(), CNetEngine::Connecting);
        net->Stop();
    }
    ASSERT_EQ(net->getLookupsInFlight(), CNetEngine::kMaxLookups);
    // The lookup threads may get going late; however late, no more than the bound ever call.
    ASSERT_TRUE(Until([&] { return hang->calls.load() >= CNetEngine::kMaxLookups; }));
    const int calls = hang->calls.load();
    EXPECT_EQ(calls, CNetEngine::kMaxLookups);

    // All busy: this attempt starts no lookup and ends at the limit, as a hanging one does.
    ASSERT_GT(net->Start("hangs.example", 4000, 5), 0);
    Advance(5);
    EXPECT_EQ(net->getState(), CNetEngine::Connecting);
    Advance(1);
    EXPECT_EQ(net->getState(), CNetEngine::Idle);
    std::vector<int> events;
    for (const Call& call : caller.calls) {
        events.push_back(call.handler == kOnConnect ? 100 + call.ints.at(0) : call.handler);
    }
    EXPECT_EQ(events, (std::vector<int>{kOnClose, 100}));
    EXPECT_EQ(hang->calls.load(), calls);

    {
        std::lock_guard<std::mutex> lock(hang->mutex);
        hang->open = true;
        hang->opened.notify_all();
    }
    ASSERT_TRUE(Until([&] { return net->getLookupsInFlight() == 0; }));
    testing::internal::CaptureStdout();
    net->setQuickLookupMs(static_cast<int>(kGuard.count()));  // the answer now comes at once
    EXPECT_EQ(net->Start("hangs.example", 4000, 5), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(hang->calls.load(), calls + 1);
}

// Start after UnInit, with no Init since, has no worker to connect, report or time out: it
// returns -1, says why, and posts nothing; after Init it connects again.
TEST_F(WorkerTest, StartWithoutAWorkerFails) {
    StartServer();
    net->UnInit();
    LogCapture log;
    EXPECT_EQ(net->Start("127.0.0.1", server->port(), 5), -1);
    EXPECT_EQ(net->getState(), CNetEngine::Idle);
    EXPECT_TRUE(log.contains("[NET ERROR] CNetEngine::Start() without a network worker"));
    EXPECT_EQ(net->pendingEventCount(), 0u);
    EXPECT_EQ(server->connectionCount(), 0);
    ASSERT_TRUE(net->Init());
    Connect();
    EXPECT_TRUE(caller.count(kOnClose) == 0);
}

}  // namespace
}  // namespace zeltest
