// The event queue on its own, and event delivery from the engine to script handlers: one
// event per frame, packets of one read in one frame, heartbeat replies absorbed, handlers.
#include "net/NetMessgeMg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine_fixture.h"

namespace zeltest {
namespace {

using std::chrono::milliseconds;
using zelframe::CNetMessgeMg;

// Run takes events in posting order, at most `max` of them, and none for max < 1.
TEST(NetMessgeMg, RunHonoursOrderAndMax) {
    CNetMessgeMg queue;
    std::vector<int> ran;
    for (int i = 0; i < 40; ++i) {  // beyond the initial room: the ring grows in order
        queue.PushMsgFun([&ran, i] { ran.push_back(i); });
    }
    queue.PushMsgFun(nullptr);
    EXPECT_EQ(queue.Size(), 40u);
    EXPECT_EQ(queue.Run(0), 0);
    EXPECT_EQ(queue.Run(-3), 0);
    EXPECT_EQ(queue.Run(1), 1);
    EXPECT_EQ(queue.Run(9), 9);
    EXPECT_EQ(queue.Run(100), 30);
    EXPECT_EQ(queue.Run(1), 0);
    ASSERT_EQ(ran.size(), 40u);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(ran[size_t(i)], i);
    }
}

// An event may post and clear while it runs: it runs outside the lock, and what it posts
// waits its turn behind what was queued before.
TEST(NetMessgeMg, EventsMayReenterTheQueue) {
    CNetMessgeMg queue;
    std::vector<std::string> ran;
    queue.PushMsgFun([&] {
        ran.push_back("a");
        queue.PushMsgFun([&] { ran.push_back("c"); });
    });
    queue.PushMsgFun([&] { ran.push_back("b"); });
    EXPECT_EQ(queue.Run(10), 3);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));

    queue.PushMsgFun([&] {
        ran.push_back("clear");
        queue.ClearMsg();
    });
    queue.PushMsgFun([&] { ran.push_back("never"); });
    EXPECT_EQ(queue.Run(10), 1);
    EXPECT_EQ(ran.back(), "clear");
    EXPECT_EQ(queue.Size(), 0u);
}

// Producers on several threads lose and duplicate nothing, and each producer's events keep
// their order.
TEST(NetMessgeMg, ConcurrentProducers) {
    CNetMessgeMg queue;
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                queue.PushMsgFun([&seen, t, i] { seen[size_t(t)].push_back(i); });
            }
        });
    }
    int total = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (total < kThreads * kEach && std::chrono::steady_clock::now() < end) {
        total += queue.Run(7);
    }
    for (auto& p : producers) {
        p.join();
    }
    total += queue.Run(kThreads * kEach);
    EXPECT_EQ(total, kThreads * kEach);
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), size_t(kEach));
        for (int i = 0; i < kEach; ++i) {
            ASSERT_EQ(s[size_t(i)], i);
        }
    }
}

using DeliveryTest = EngineTest;

// Two events posted in the same worker pass reach the scripts on two successive frames, in
// posting order.
TEST_F(DeliveryTest, OneEventPerFrame) {
    StartServer();
    Connect();
    const Bytes reply = zelserver::EncodePacket(31, Pattern(5, 1));
    ASSERT_EQ(server->sendRaw(reply), 1);
    server->closeAll();
    // Data and end of stream are read, in one pass or two, once the close is seen.
    ASSERT_TRUE(Until([&] { return !net->isConnected(); }));
    ASSERT_TRUE(WaitPasses(2));
    ASSERT_EQ(net->pendingEventCount(), 2u);
    Frame();
    ASSERT_EQ(caller.calls.size(), 2u);
    EXPECT_EQ(caller.calls[1].handler, kOnMessage);
    Frame();
    ASSERT_EQ(caller.calls.size(), 3u);
    EXPECT_EQ(caller.calls[2].handler, kOnClose);
    EXPECT_EQ(caller.calls[2].frame, caller.calls[1].frame + 1);
}

// Packets that arrive in one read reach the handler in one frame, in order, each whole with
// its own length; a 12-byte packet comes through unchanged and heartbeat replies among them
// never reach the scripts.
TEST_F(DeliveryTest, PacketsOfOneReadInOneFrame) {
    StartServer();
    Connect();
    struct Item {
        int32_t type;
        Bytes payload;
    };
    const std::vector<Item> items = {
        {41, Pattern(17, 1)},
        {zelframe::PACKET_TYPE_HEARTBEAT_REPLY, Pattern(4, 9)},
        {42, {}},
        {43, Pattern(300, 3)},
        {zelframe::PACKET_TYPE_HEARTBEAT_REPLY, {}},
        {44, Pattern(1, 4)},
    };
    Bytes raw;
    std::vector<Bytes> expected;
    for (const Item& item : items) {
        const Bytes wire = zelserver::EncodePacket(item.type, item.payload, item.type * 2);
        raw.insert(raw.end(), wire.begin(), wire.end());
        if (item.type != zelframe::PACKET_TYPE_HEARTBEAT_REPLY) {
            expected.push_back(Packet(item.type, item.payload, item.type * 2));
        }
    }
    ASSERT_LT(raw.size(), zelframe::CNetEngine::kRecvChunk);
    ASSERT_EQ(server->sendRaw(raw), 1);
    ASSERT_TRUE(WaitReceived(raw.size()));  // in the buffer before any frame, however it came
    Frame();
    const std::vector<Call> got = caller.of(kOnMessage);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].bytes, AsString(expected[i]));
        EXPECT_EQ(got[i].ints, std::vector<int>{int(expected[i].size())});
        EXPECT_EQ(got[i].frame, got[0].frame);
    }
}

// Registering for a type replaces and releases the old handler; unregistering releases it and
// later events of the type are dropped while their packets are still consumed.
TEST_F(DeliveryTest, HandlerReplacementAndRemoval) {
    net->registerScriptHandler(kOnConnect, CNetEngine::TYPE_ONCONNECT);  // same one: kept
    EXPECT_TRUE(caller.released.empty());
    EXPECT_EQ(net->getScriptHandler(CNetEngine::TYPE_ONNOTIFY), -1);
    net->unregisterScriptHandler(CNetEngine::TYPE_ONNOTIFY);  // none: nothing happens
    EXPECT_TRUE(caller.released.empty());

    StartServer();
    Connect();
    net->registerScriptHandler(99, CNetEngine::TYPE_ONMESSAGE);
    EXPECT_EQ(caller.released, std::vector<int>{kOnMessage});
    EXPECT_EQ(net->getScriptHandler(CNetEngine::TYPE_ONMESSAGE), 99);
    ASSERT_TRUE(Send(Packet(51, Pattern(6, 1))));
    ASSERT_TRUE(FramesUntil([&] { return caller.count(99) == 1; }));
    EXPECT_EQ(caller.count(kOnMessage), 0u);

    net->unregisterScriptHandler(CNetEngine::TYPE_ONMESSAGE);
    EXPECT_EQ(caller.released, (std::vector<int>{kOnMessage, 99}));
    EXPECT_EQ(net->getScriptHandler(CNetEngine::TYPE_ONMESSAGE), -1);
    ASSERT_TRUE(Send(Packet(52, Pattern(6, 2))));
    Sync();  // its echo is delivered, to no handler

    net->registerScriptHandler(98, CNetEngine::TYPE_ONMESSAGE);
    ASSERT_TRUE(Send(Packet(53, Pattern(6, 3))));
    ASSERT_TRUE(FramesUntil([&] { return caller.count(98) == 1; }));
    EXPECT_EQ(caller.of(98)[0].bytes, AsString(Packet(53, Pattern(6, 3))));
    EXPECT_EQ(caller.count(99), 1u);
}

// A handler may stop and start the connection from inside its call.
TEST_F(DeliveryTest, HandlerMayRestartTheConnection) {
    StartServer();
    Connect();
    bool restarted = false;
    caller.onCall = [&](const Call& c) {
        if (c.handler == kOnMessage && !restarted) {
            restarted = true;
            net->Stop();
            EXPECT_GT(net->Start("127.0.0.1", server->port(), 5), 0);
        }
    };
    const Bytes two = [] {
        Bytes b = zelserver::EncodePacket(61, Pattern(3, 1));
        const Bytes c = zelserver::EncodePacket(62, Pattern(3, 2));
        b.insert(b.end(), c.begin(), c.end());
        return b;
    }();
    ASSERT_EQ(server->sendRaw(two), 1);
    ASSERT_TRUE(FramesUntil([&] { return caller.count(kOnConnect) == 2; }));
    EXPECT_EQ(caller.count(kOnMessage), 1u);  // the rest belonged to the dropped connection
    EXPECT_EQ(caller.count(kOnClose), 0u);
    EXPECT_TRUE(net->isConnected());
}

}  // namespace
}  // namespace zeltest
