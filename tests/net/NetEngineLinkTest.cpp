// The connection on a demanding link: sustained streams, back-pressure both ways, event order
// around packets, clock steps, slow name lookups and corrupt lengths.
#include <netdb.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace zeltest {
namespace {

using std::chrono::milliseconds;
using zelserver::GameServerOptions;

class LinkTest : public EngineTest {
protected:
    /// Checks that the message calls are the stream packets 0 .. count-1 in order.
    void ExpectStream(int count, size_t payload) const {
        const std::vector<Call> got = caller.of(kOnMessage);
        ASSERT_EQ(got.size(), size_t(count));
        for (int i = 0; i < count; ++i) {
            const Bytes want =
                Packet(zelserver::PACKET_TYPE_STREAM, zelserver::StreamPayload(i, payload), i);
            if (got[size_t(i)].bytes != AsString(want)) {
                ADD_FAILURE() << "stream packet " << i << " differs";
                return;
            }
        }
    }

    size_t LinkEvents() const {
        return caller.count(kOnNetLower) + caller.count(kOnNetClose) + caller.count(kOnClose);
    }
};

// 5 MB streamed as fast as the client reads arrives whole and in order, heartbeats leave and
// are answered meanwhile, no link event comes, and at most one message event waits at a time.
TEST_F(LinkTest, FiveMegabytesAtFullSpeed) {
    constexpr int kPackets = 5 * 1024;  // 1 KiB each
    GameServerOptions options;
    options.streamCount = kPackets;
    options.streamPayload = 1024 - zelframe::PACKET_HEADER_LEN;
    StartServer(options);
    Connect();
    size_t mostPending = 0;
    // A heartbeat leaves as the stream begins; its reply comes back through the stream.
    zelframe::NetClock::advanceForTesting(15000);
    ASSERT_TRUE(FramesUntil(
        [&] {
            mostPending = std::max(mostPending, net->pendingEventCount());
            return caller.count(kOnMessage) >= size_t(kPackets);
        },
        3 * kGuard));
    ExpectStream(kPackets, options.streamPayload);
    Sync();  // the heartbeat's reply is in, however late the server read it
    EXPECT_GE(server->heartbeatCount(), 1u);
    ASSERT_LT(Elapsed(), 31);
    Advance(32 - Elapsed());  // without the reply this would be a weak link
    EXPECT_EQ(LinkEvents(), 0u);
    EXPECT_LE(mostPending, 1u);
    EXPECT_TRUE(net->isConnected());
}

// Two minutes of 50 packets a second at 30 frames a second, on the engine's clock and stepped
// frames: after every frame nothing the engine had read waits for a later one, heartbeats leave
// and are answered meanwhile, and a close from the server reaches onClose within two frames.
TEST_F(LinkTest, SustainedStreamKeepsEventsCurrent) {
    constexpr int kFrames = 30 * 120;
    constexpr int kPacketsPerSecond = 50;
    constexpr size_t kPayload = 52;
    StartServer();
    Connect();
    int sent = 0;
    int64_t clockMs = 0;
    size_t mostPending = 0;
    for (int f = 1; f <= kFrames; ++f) {
        for (; sent < f * kPacketsPerSecond / 30; ++sent) {
            ASSERT_EQ(server->sendToAll(zelserver::PACKET_TYPE_STREAM,
                                        zelserver::StreamPayload(sent, kPayload), sent),
                      1);
        }
        const int64_t frameEndMs = int64_t{f} * 1000 / 30;
        zelframe::NetClock::advanceForTesting(frameEndMs - clockMs);
        clockMs = frameEndMs;
        Settle();  // everything the server wrote by this frame is read
        mostPending = std::max(mostPending, net->pendingEventCount());
        Frame();
        ASSERT_EQ(caller.count(kOnMessage), size_t(sent)) << "frame " << f;
        ASSERT_EQ(net->pendingEventCount(), 0u) << "frame " << f;
        ASSERT_EQ(LinkEvents(), 0u) << "frame " << f;
    }
    ExpectStream(sent, kPayload);
    EXPECT_EQ(sent, kPacketsPerSecond * 120);
    EXPECT_LE(mostPending, 1u);
    EXPECT_GE(server->heartbeatCount(), 7u);
    server->closeAll();
    // The worker has seen the close before the frames are counted.
    ASSERT_TRUE(Until([&] { return !net->isConnected(); }));
    EXPECT_LE(FramesUntilClosed(), 2);
    EXPECT_EQ(caller.count(kOnNetLower), 0u);
}

// 10,000 sends of 32 bytes in one frame: every accepted packet reaches the server once and in
// order, every refused one never does, and the link stays up, whether the server keeps up or
// has stopped reading with the send buffer already full. A stalled server and a small socket
// buffer hold far less than the 320,000 bytes, so some sends are refused however fast the
// worker drains.
TEST_F(LinkTest, ManySmallSendsInOneFrame) {
    for (const bool stalled : {false, true}) {
        SCOPED_TRACE(stalled);
        caller.calls.clear();
        GameServerOptions options;
        options.echo = false;
        options.stall = stalled;
        StartServer(options);
        Connect();
        std::vector<int32_t> accepted;  // `extra` of each packet Send took, in order
        if (stalled) {
            // A fixed size also stops the kernel from growing the buffer as the stream goes.
            const int small = 4096;
            ASSERT_EQ(setsockopt(socketFd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0)
                << std::strerror(errno);
            int got = 0;
            socklen_t len = sizeof got;
            ASSERT_EQ(getsockopt(socketFd, SOL_SOCKET, SO_SNDBUF, &got, &len), 0);
            ASSERT_LT(got, 64 * 1024);
            // Large packets until the kernel's buffers and then the send buffer are full.
            const Bytes big = Packet(501, Pattern(16000, 1), -1);
            while (Send(big)) {
                accepted.push_back(-1);
                ASSERT_LT(accepted.size(), 100000u);
            }
        }
        size_t refused = 0;
        for (int32_t i = 0; i < 10000; ++i) {
            if (Send(Packet(500, Pattern(20, uint8_t(i)), i))) {
                accepted.push_back(i);
            } else {
                ++refused;
            }
        }
        if (stalled) {
            EXPECT_GT(refused, 0u);  // a prompt server may see some too
        }
        server->setStall(false);
        ASSERT_TRUE(server->waitForPackets(accepted.size(), kGuard));
        ASSERT_TRUE(WaitPasses(3));
        Drain();
        const auto packets = server->packets();
        ASSERT_EQ(packets.size(), accepted.size());
        for (size_t k = 0; k < packets.size(); ++k) {
            ASSERT_EQ(packets[k].extra, accepted[k]) << k;
            if (accepted[k] >= 0) {
                ASSERT_EQ(packets[k].payload, Pattern(20, uint8_t(accepted[k]))) << k;
            }
        }
        EXPECT_TRUE(net->isConnected());
        EXPECT_EQ(caller.count(kOnClose), 0u);
        net->Stop();
        server.reset();
    }
}

// A link event posted between two bursts of packets is delivered between them, although the
// main thread delivered nothing while all of it arrived.
TEST_F(LinkTest, LinkEventsKeepTheirPlaceAmongPackets) {
    GameServerOptions options;
    options.heartbeatReply = false;
    StartServer(options);
    Connect();
    uint64_t received = 0;
    auto burst = [&](int32_t first) {
        Bytes raw;
        for (int32_t t = first; t < first + 3; ++t) {
            const Bytes wire = zelserver::EncodePacket(t, Pattern(40, uint8_t(t)));
            raw.insert(raw.end(), wire.begin(), wire.end());
        }
        ASSERT_EQ(server->sendRaw(raw), 1);
        received += raw.size();
        ASSERT_TRUE(WaitReceived(received));
    };
    burst(10);
    zelframe::NetClock::advanceForTesting(31500);  // silence: onNetLower
    ASSERT_TRUE(WaitPasses(3));
    burst(20);
    Drain();
    std::vector<int> order;
    for (const Call& c : caller.calls) {
        order.push_back(c.handler == kOnMessage
                            ? static_cast<int>(zelframe::ReadPacketHeader(
                                                   reinterpret_cast<const uint8_t*>(c.bytes.data()))
                                                   .type)
                            : c.handler);
    }
    EXPECT_EQ(order, (std::vector<int>{kOnConnect, 10, 11, 12, kOnNetLower, 20, 21, 22}));
}

// A step of the wall clock either way changes no link event: the engine's timers run on the
// monotonic clock, and heartbeats keep their 15-second rhythm.
TEST_F(LinkTest, WallClockStepChangesNoLinkEvent) {
    for (const int64_t stepMs : {int64_t{80000}, int64_t{-3600000}}) {
        SCOPED_TRACE(stepMs);
        caller.calls.clear();
        StartServer();
        Connect();
        zelframe::Tools::advanceClockForTesting(stepMs);
        ASSERT_TRUE(WaitPasses(3));
        Drain();
        EXPECT_EQ(LinkEvents(), 0u);
        EXPECT_EQ(server->heartbeatCount(), 0u);
        Advance(16);
        EXPECT_EQ(server->heartbeatCount(), 1u);
        EXPECT_EQ(LinkEvents(), 0u);
        EXPECT_TRUE(net->isConnected());
        zelframe::Tools::resetClockForTesting();
        net->Stop();
        server.reset();
    }
}

/// A resolver that holds its answer until the test lets it go.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<bool> answered{false};

    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        opened.notify_all();
    }
    void Wait(milliseconds atMost) {
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait_for(lock, atMost, [&] { return open; });
    }
};

void Loopback(sockaddr_storage& addr, socklen_t& len) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::memcpy(&addr, &in, sizeof in);
    len = sizeof in;
}

// Start never waits for a slow resolver (it returns while the resolver is still held): a quick
// failure is -1 with no event; a late answer connects; a late failure, or one that outlasts the
// time limit, ends as a failed connect.
TEST_F(LinkTest, SlowNameLookups) {
    enum class Answer { QuickFailure, LateAddress, LateFailure, Never };
    struct Case {
        const char* name;
        Answer answer;
        std::vector<int> events;  // handler, or 100 + the onConnect argument
    };
    const std::vector<Case> cases = {
        {"quick failure", Answer::QuickFailure, {}},
        {"late address", Answer::LateAddress, {101}},
        {"late failure", Answer::LateFailure, {kOnClose, 100}},
        {"never answers", Answer::Never, {kOnClose, 100}},
    };
    StartServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        caller.calls.clear();
        auto gate = std::make_shared<Gate>();
        const Answer answer = c.answer;
        net->setResolver(
            [gate, answer](const std::string&, sockaddr_storage& addr, socklen_t& len) {
                if (answer == Answer::QuickFailure) {
                    return EAI_NONAME;
                }
                gate->Wait(kGuard);
                gate->answered.store(true);
                if (answer == Answer::LateAddress) {
                    Loopback(addr, len);
                    return 0;
                }
                return answer == Answer::Never ? EAI_AGAIN : EAI_NONAME;
            });
        // A quick failure is quick however slowly its lookup thread starts; the held ones are
        // left to the worker after the usual wait.
        net->setQuickLookupMs(answer == Answer::QuickFailure ? static_cast<int>(kGuard.count())
                                                             : CNetEngine::kQuickLookupMs);
        testing::internal::CaptureStdout();
        const int s = net->Start("game.example", server->port(), 5);
        if (c.answer == Answer::QuickFailure) {
            EXPECT_EQ(s, -1);
        } else {
            EXPECT_FALSE(gate->answered.load());
            EXPECT_GT(s, 0);
            EXPECT_EQ(net->getState(), CNetEngine::Connecting);
        }
        if (c.answer == Answer::Never) {
            Advance(5);  // at the 5-second limit: still waiting
            EXPECT_EQ(net->getState(), CNetEngine::Connecting);
            Advance(1);  // past it
        } else {
            gate->Open();
        }
        if (!c.events.empty()) {
            ASSERT_TRUE(FramesUntil([&] { return caller.count(kOnConnect) > 0; }));
        }
        ASSERT_TRUE(WaitPasses(3));
        Drain();
        const std::string out = testing::internal::GetCapturedStdout();
        gate->Open();
        std::vector<int> events;
        for (const Call& call : caller.calls) {
            events.push_back(call.handler == kOnConnect ? 100 + call.ints.at(0) : call.handler);
        }
        EXPECT_EQ(events, c.events);
        const bool printed = out.find("getaddrinfo err. errinfo:") != std::string::npos;
        EXPECT_EQ(printed, c.answer == Answer::QuickFailure || c.answer == Answer::LateFailure)
            << out;
        if (c.answer == Answer::LateAddress) {
            EXPECT_TRUE(net->isConnected());
        }
        net->Stop();
    }
}

// A length field the receive buffer can never hold closes the connection at once, not after
// the 75-second heartbeat timeout; the packet before it is still delivered.
TEST_F(LinkTest, LengthBeyondTheReceiveBufferCloses) {
    // The first is longer than the buffer; the second fits its size but never behind a packet.
    constexpr int32_t kSize = static_cast<int32_t>(CNetEngine::kRecvBufferSize);
    for (const int32_t length : {kSize + 1000, kSize - 1}) {
        SCOPED_TRACE(length);
        caller.calls.clear();
        StartServer();
        Connect();
        Bytes raw = zelserver::EncodePacket(8, Pattern(28, 5));
        Bytes header = Packet(9, {});
        zelframe::WritePacketLength(header.data(), length);
        raw.insert(raw.end(), header.begin(), header.end());
        raw.resize(raw.size() + CNetEngine::kRecvBufferSize, 0x5a);
        ASSERT_EQ(server->sendRaw(raw), 1);
        ASSERT_TRUE(FramesUntil([&] { return caller.count(kOnClose) == 1; }));
        ASSERT_EQ(caller.count(kOnMessage), 1u);
        EXPECT_EQ(caller.of(kOnMessage)[0].bytes, AsString(Packet(8, Pattern(28, 5))));
        EXPECT_FALSE(net->isConnected());
        EXPECT_EQ(caller.count(kOnNetClose), 0u);
        net->Stop();
        server.reset();
    }
}

// A Stop from the message handler ends the batch: no later packet of it reaches the scripts.
TEST_F(LinkTest, StopInsideTheMessageHandlerEndsTheBatch) {
    StartServer();
    Connect();
    Bytes raw;
    for (int32_t t = 0; t < 30; ++t) {
        const Bytes wire = zelserver::EncodePacket(300 + t, Pattern(10, uint8_t(t)));
        raw.insert(raw.end(), wire.begin(), wire.end());
    }
    caller.onCall = [&](const Call& c) {
        if (c.handler == kOnMessage && caller.count(kOnMessage) == 2) {
            net->Stop();
        }
    };
    ASSERT_EQ(server->sendRaw(raw), 1);
    ASSERT_TRUE(FramesUntil([&] { return caller.count(kOnMessage) > 0; }));
    for (int i = 0; i < 10; ++i) {
        Frame();
    }
    caller.onCall = nullptr;
    EXPECT_EQ(caller.count(kOnMessage), 2u);
    EXPECT_FALSE(net->isConnected());
}

}  // namespace
}  // namespace zeltest
