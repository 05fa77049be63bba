// The connection engine against real loopback peers: connecting, failing, sending, closing,
// stopping, re-initialising, and the reference server's fault modes.
#include "net/net_engine.h"

#include <dirent.h>
#include <netdb.h>

#include <csignal>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "net/NetEncrypt.h"
#include "net/Utf8ToGb2312.h"

namespace zeltest {
namespace {

using std::chrono::milliseconds;
using zelserver::GameServerOptions;

int ThreadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            n += e->d_name[0] != '.' ? 1 : 0;
        }
        closedir(d);
    }
    return n;
}

// The thread count once it reaches want, or after 20 s. A joined thread may still be listed
// for a moment: join returns when the thread clears its id, before the kernel reaps it, and
// under qemu-user the host thread ends later still.
int ThreadCountSettlingAt(int want) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int n = ThreadCount();
    while (n != want && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        n = ThreadCount();
    }
    return n;
}

using NetEngineTest = EngineTest;

// Start refuses to begin a second attempt while one is in progress or up, and in single-player
// mode it connects nothing.
TEST_F(NetEngineTest, StartWhileBusyReturnsZero) {
    StuckListener stuck;
    const int s = net->Start("127.0.0.1", stuck.port, 5);
    ASSERT_GT(s, 0);
    EXPECT_EQ(net->getState(), CNetEngine::Connecting);
    EXPECT_EQ(net->Start("127.0.0.1", stuck.port, 5), 0);
    EXPECT_EQ(net->getState(), CNetEngine::Connecting);
    net->Stop();

    StartServer();
    Connect();
    EXPECT_EQ(net->Start("127.0.0.1", server->port(), 5), 0);
    EXPECT_TRUE(net->isConnected());
    EXPECT_EQ(server->connectionCount(), 1);

    net->Stop();
    net->SetSingleModeRun(true);
    EXPECT_EQ(net->Start("127.0.0.1", server->port(), 5), 0);
    EXPECT_EQ(net->getState(), CNetEngine::Idle);
}

// A host that does not resolve gives -1 at once and no event ever.
TEST_F(NetEngineTest, UnresolvableHostFailsWithoutEvent) {
    // The resolver answers at once, as a name with no record does, whatever the machine's DNS.
    net->setResolver([](const std::string&, sockaddr_storage&, socklen_t&) { return EAI_NONAME; });
    net->setQuickLookupMs(static_cast<int>(kGuard.count()));  // at once, on a slow machine too
    testing::internal::CaptureStdout();
    EXPECT_EQ(net->Start("no-such-host.invalid", 80, 5), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("getaddrinfo err. errinfo:", 0), 0u) << out;
    EXPECT_EQ(net->getState(), CNetEngine::Idle);
    ASSERT_TRUE(WaitPasses(2));
    for (int i = 0; i < 5; ++i) {
        Frame();
    }
    EXPECT_TRUE(caller.calls.empty());
}

// A peer that never completes the handshake: onClose, then onConnect(0) on the next frame, once
// more than timeoutSec whole seconds have passed and not before.
TEST_F(NetEngineTest, ConnectTimeoutClosesThenReportsFailure) {
    StuckListener stuck;
    ASSERT_GT(net->Start("127.0.0.1", stuck.port, 5), 0);
    Advance(5);  // exactly the limit on the engine's clock: not yet
    EXPECT_TRUE(caller.calls.empty());
    EXPECT_EQ(net->getState(), CNetEngine::Connecting);

    Advance(1);
    ASSERT_EQ(caller.calls.size(), 2u);
    EXPECT_EQ(caller.calls[0].handler, kOnClose);
    EXPECT_EQ(caller.calls[1].handler, kOnConnect);
    EXPECT_EQ(caller.calls[1].ints, std::vector<int>{0});
    EXPECT_EQ(caller.calls[1].frame, caller.calls[0].frame + 1);
    EXPECT_EQ(net->getState(), CNetEngine::Idle);
}

// A refused connect is reported on the pass that sees the refusal, with no clock moving:
// onClose, then onConnect(0) on the next frame; the refusal is still logged.
TEST_F(NetEngineTest, RefusedConnectFailsAtOnce) {
    LogCapture log;
    GameServerOptions options;
    options.refuse = true;
    StartServer(options);
    ASSERT_GT(net->Start("127.0.0.1", server->port(), 30), 0);
    ASSERT_TRUE(FramesUntil([&] { return caller.count(kOnConnect) > 0; }));
    ASSERT_EQ(caller.calls.size(), 2u);
    EXPECT_EQ(caller.calls[0].handler, kOnClose);
    EXPECT_EQ(caller.calls[1].ints, std::vector<int>{0});
    EXPECT_EQ(caller.calls[1].frame, caller.calls[0].frame + 1);
    EXPECT_EQ(net->getState(), CNetEngine::Idle);
    EXPECT_TRUE(log.contains("[NET DEBUG] socket error2:111 ;handleEvents(); File:"));
    EXPECT_TRUE(log.contains("net_engine.cpp Line:"));
    EXPECT_FALSE(log.contains("[NET DEBUG] NetEngine::connect()"));
    EXPECT_EQ(server->connectionCount(), 0);
}

// A successful connect posts exactly one onConnect(1) and nothing else.
TEST_F(NetEngineTest, ConnectPostsOneOnConnect) {
    LogCapture log;
    StartServer();
    Connect();
    ASSERT_TRUE(WaitPasses(5));
    Drain();
    ASSERT_EQ(caller.calls.size(), 1u);
    EXPECT_EQ(caller.calls[0].ints, std::vector<int>{1});
    EXPECT_TRUE(log.contains("[NET DEBUG] CNetEngine::Start()"));
    EXPECT_TRUE(
        log.contains("[NET DEBUG] start connect: 127.0.0.1:" + std::to_string(server->port())));
    EXPECT_TRUE(log.contains("[NET DEBUG] CNetEngine handleConnect 1"));
    EXPECT_TRUE(log.contains("[NET DEBUG] onConnect 1"));
}

// What Send accepts arrives whole at the server, payload deciphered, with the length the caller
// gave stamped in; what it refuses leaves the connection as it was.
TEST_F(NetEngineTest, SendLengthsTable) {
    StartServer();
    EXPECT_FALSE(Send(Packet(7, Pattern(4, 1))));  // not connected yet
    Connect();

    struct Case {
        int len;
        bool result;
        bool arrives;
    };
    const Case cases[] = {
        {12, true, true},   {13, true, true},      {32767, true, true},
        {0, true, false},   {-5, true, false},     {1, false, false},
        {11, false, false}, {32768, false, false}, {40000, false, false},
    };
    size_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.len);
        Bytes packet = Packet(500 + c.len, Pattern(c.len > 12 ? size_t(c.len) - 12 : 0, 3));
        packet.resize(std::max<size_t>(packet.size(), 12));
        zelframe::WritePacketLength(packet.data(), 999);  // the caller's field is overwritten
        const Bytes before = packet;
        EXPECT_EQ(net->Send(reinterpret_cast<const char*>(packet.data()), c.len), c.result);
        EXPECT_EQ(packet, before);
        EXPECT_TRUE(net->isConnected());
        if (!c.arrives) {
            continue;
        }
        ++expected;
        ASSERT_TRUE(server->waitForPackets(expected, kGuard));
        // The server can see the bytes before the worker drops them from the send buffer; the
        // next case's 32,767 bytes fit only once that pass has finished.
        ASSERT_TRUE(WaitPasses(2));
        const zelserver::ReceivedPacket got = server->packets().back();
        EXPECT_EQ(got.type, 500 + c.len);
        EXPECT_EQ(got.length, c.len);
        EXPECT_EQ(got.payload, Bytes(before.begin() + 12, before.begin() + c.len));
    }
    ASSERT_TRUE(WaitPasses(3));
    EXPECT_EQ(server->packetCount(), expected);
}

// The 32767-byte echo comes back through the receive ring intact and deciphered.
TEST_F(NetEngineTest, LargestPacketRoundTrips) {
    StartServer();
    Connect();
    const Bytes packet = Packet(4242, Pattern(32767 - 12, 9), 77);
    ASSERT_TRUE(Send(packet));
    ASSERT_TRUE(FramesUntil([&] { return caller.count(kOnMessage) == 1; }, kGuard));
    const Call got = caller.of(kOnMessage)[0];
    EXPECT_EQ(got.ints, std::vector<int>{32767});
    EXPECT_EQ(got.bytes, AsString(packet));
}

// The server closing the stream ends the connection with onClose.
TEST_F(NetEngineTest, ServerCloseGivesOnClose) {
    StartServer();
    Connect();
    server->closeAll();
    ASSERT_TRUE(FramesUntil([&] { return caller.count(kOnClose) == 1; }));
    EXPECT_FALSE(net->isConnected());
    EXPECT_FALSE(Send(Packet(1, {})));
}

// Stop closes the socket silently: queued events are dropped and nothing is delivered until
// the next Start, whose events arrive as usual.
TEST_F(NetEngineTest, StopDeliversNothingUntilNextStart) {
    StartServer();
    Connect();
    ASSERT_TRUE(Send(Packet(9, Pattern(20, 2))));
    ASSERT_TRUE(Until([&] { return net->pendingEventCount() > 0; }));  // the echo's onMessage
    net->Stop();
    EXPECT_EQ(net->getState(), CNetEngine::Idle);
    ASSERT_TRUE(server->waitForClosedConnections(1, kGuard));
    for (int i = 0; i < 10; ++i) {
        Frame();
    }
    ASSERT_EQ(caller.calls.size(), 1u);

    // Direct calls still reach the scripts: onNotify passes its code and the state.
    net->registerScriptHandler(kOnNotify, CNetEngine::TYPE_ONNOTIFY);
    net->onNotify(7);
    EXPECT_EQ(caller.of(kOnNotify).at(0).ints, (std::vector<int>{7, 0}));

    caller.calls.clear();
    Connect();
    ASSERT_TRUE(WaitPasses(3));
    Drain();
    EXPECT_EQ(caller.calls.size(), 1u);
}

// UnInit ends the worker (its close event waits for delivery to return), and Init starts one
// worker again.
TEST_F(NetEngineTest, UnInitThenInitLeavesOneWorker) {
    StartServer();
    Connect();
    const int threads = ThreadCount();
    net->UnInit();
    EXPECT_FALSE(net->hasWorker());
    EXPECT_EQ(ThreadCountSettlingAt(threads - 1), threads - 1);
    EXPECT_FALSE(net->isConnected());
    for (int i = 0; i < 5; ++i) {
        Frame();
    }
    EXPECT_EQ(caller.count(kOnClose), 0u);

    ASSERT_TRUE(net->Init());
    ASSERT_TRUE(net->Init());
    EXPECT_EQ(ThreadCountSettlingAt(threads), threads);
    Frame();
    EXPECT_EQ(caller.count(kOnClose), 1u);
    caller.calls.clear();
    Connect();
    EXPECT_TRUE(Send(Packet(3, Pattern(8, 1))));
    ASSERT_TRUE(server->waitForPackets(1, kGuard));
}

// The refusal of an oversize packet is logged in GBK with the length.
TEST_F(NetEngineTest, OversizeSendLogsGbkText) {
    LogCapture log;
    StartServer();
    Connect();
    const Bytes big(32768, 0);
    EXPECT_FALSE(Send(big));
    const std::string gbk(
        "\xb7\xa2\xcb\xcd\xca\xa7\xb0\xdc\xa3\xac\xb7\xa2\xcb\xcd\xb3\xa4\xb6\xc8\xb3\xac\xb9\xfd"
        "\xbb\xba\xb3\xe5\xc7\xf8\xb3\xa4\xb6\xc8");
    EXPECT_TRUE(log.contains("[NET ERROR] [NetEngine::Send]" + gbk + " data_len=32768"));
}

// A send that finds no room in the send buffer fails and queues nothing; the connection stays
// and what was accepted before still leaves.
TEST_F(NetEngineTest, FullSendBufferRefusesAndKeepsTheLink) {
    LogCapture log;
    GameServerOptions options;
    options.echo = false;
    options.stall = true;
    StartServer(options);
    Connect();
    const Bytes first = Packet(5, Pattern(20000 - 12, 4));
    // The stalled server lets the socket take only so much; then the ring fills.
    bool refused = false;
    int accepted = 0;
    for (int i = 0; i < 2000 && !refused; ++i) {
        refused = !Send(first);
        accepted += refused ? 0 : 1;
    }
    ASSERT_TRUE(refused);
    EXPECT_TRUE(net->isConnected());
    const std::string full(
        "\xb7\xa2\xcb\xcd\xca\xa7\xb0\xdc\xa3\xac\xb7\xa2\xcb\xcd\xbb\xba\xb3"
        "\xe5\xc7\xf8\xc2\xfa; head=");
    EXPECT_TRUE(log.contains("[NET ERROR] [NetEngine::Send]" + full));
    server->setStall(false);
    ASSERT_TRUE(server->waitForPackets(size_t(accepted), kGuard));
    ASSERT_TRUE(WaitPasses(3));
    Drain();
    EXPECT_EQ(server->packetCount(), size_t(accepted));
    EXPECT_EQ(caller.count(kOnClose), 0u);
    EXPECT_TRUE(net->isConnected());
}

// A server that stops reading holds the stream back but loses nothing: once it reads again,
// every packet arrives once, in order, those queued while it stalled and those sent after.
TEST_F(NetEngineTest, StalledServerLosesNothing) {
    zelserver::GameServerOptions options;
    options.stall = true;
    options.echo = false;
    StartServer(options);
    Connect();
    constexpr int kPackets = 120;
    auto send = [&](int i) { return Send(Packet(100 + i, Pattern(900, uint8_t(i)))); };
    // Until the kernel's buffers and the send buffer are full, or all are queued.
    int queued = 0;
    while (queued < kPackets && send(queued)) {
        ++queued;
        if (queued % 20 == 0) {
            ASSERT_TRUE(WaitPasses(2));
        }
    }
    ASSERT_GT(queued, 0);
    ASSERT_TRUE(WaitPasses(3));
    EXPECT_EQ(server->packetCount(), 0u);
    EXPECT_TRUE(net->isConnected());
    server->setStall(false);
    for (; queued < kPackets; ++queued) {
        ASSERT_TRUE(Until([&] { return send(queued); }));  // room comes as the server reads
    }
    ASSERT_TRUE(server->waitForPackets(kPackets, kGuard));
    const auto packets = server->packets();
    ASSERT_EQ(packets.size(), size_t(kPackets));
    for (int i = 0; i < kPackets; ++i) {
        EXPECT_EQ(packets[size_t(i)].type, 100 + i);
        EXPECT_EQ(packets[size_t(i)].payload, Pattern(900, uint8_t(i)));
    }
}

// A length field below 12 from the server ends the connection instead of stalling it, also
// behind a good packet.
TEST_F(NetEngineTest, ShortLengthFromServerCloses) {
    for (const bool behindGood : {false, true}) {
        SCOPED_TRACE(behindGood);
        caller.calls.clear();
        GameServerOptions options;
        options.sendShortLength = !behindGood;
        StartServer(options);
        if (!behindGood) {
            // The bad header can arrive before the connect is delivered, so the link may be
            // gone by the time onConnect(1) reaches the handler.
            ASSERT_GT(net->Start("127.0.0.1", server->port(), 5), 0);
        } else {
            Connect();
            Bytes raw = zelserver::EncodePacket(8, Pattern(10, 5));
            const Bytes bad = Packet(0, {});
            Bytes badHeader = bad;
            zelframe::WritePacketLength(badHeader.data(), -3);
            raw.insert(raw.end(), badHeader.begin(), badHeader.end());
            ASSERT_EQ(server->sendRaw(raw), 1);
        }
        ASSERT_TRUE(FramesUntil([&] { return caller.count(kOnClose) == 1; }));
        EXPECT_FALSE(net->isConnected());
        EXPECT_EQ(caller.count(kOnMessage), behindGood ? 1u : 0u);
        net->Stop();
        server.reset();
    }
}

// Answers written one byte at a time reassemble into the same packets, in order, once each.
TEST_F(NetEngineTest, ByteByByteServerLosesNothing) {
    GameServerOptions options;
    options.byteByByte = true;
    options.byteDelay = std::chrono::microseconds(200);
    StartServer(options);
    Connect();
    std::vector<Bytes> sent;
    for (int i = 0; i < 3; ++i) {
        sent.push_back(Packet(60 + i, Pattern(static_cast<size_t>(10 + 7 * i), uint8_t(i))));
        ASSERT_TRUE(Send(sent.back()));
    }
    ASSERT_TRUE(FramesUntil([&] { return caller.count(kOnMessage) == 3; }, kGuard));
    ASSERT_TRUE(WaitPasses(3));
    Drain();
    const std::vector<Call> got = caller.of(kOnMessage);
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].bytes, AsString(sent[i]));
    }
}

// A server that closes after N packets: every echo before the close is delivered, then onClose.
TEST_F(NetEngineTest, CloseAfterPacketsDeliversEchoesThenClose) {
    GameServerOptions options;
    options.closeAfterPackets = 4;
    StartServer(options);
    Connect();
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(Send(Packet(70 + i, Pattern(30, uint8_t(i)))));
    }
    ASSERT_TRUE(FramesUntil([&] { return caller.count(kOnClose) == 1; }));
    const std::vector<Call> got = caller.of(kOnMessage);
    ASSERT_EQ(got.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(got[size_t(i)].bytes, AsString(Packet(70 + i, Pattern(30, uint8_t(i)))));
    }
    EXPECT_GT(caller.calls.back().frame, got.back().frame);
}

// Loading the engine ignores SIGPIPE, and its diagnostic lines go nowhere until a sink is set.
TEST(NetEngineProcess, SigpipeIgnoredAndLogOffByDefault) {
    struct sigaction current {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
    EXPECT_FALSE(zelframe::NetLog::enabled());
    {
        LogCapture log;
        EXPECT_TRUE(zelframe::NetLog::enabled());
        zelframe::NetLog::error("x");
        EXPECT_EQ(log.snapshot(), std::vector<std::string>{"[NET ERROR] x"});
    }
    EXPECT_FALSE(zelframe::NetLog::enabled());
}

// create() makes one engine for the process and hands it out again.
TEST(NetEngineCreate, CreateReturnsTheSingleton) {
    CNetEngine* a = CNetEngine::create();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(CNetEngine::create(), a);
    EXPECT_TRUE(a->hasWorker());
    engine::MainLoop::getInstance().mainLoop();  // drains the creation reference
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(CNetEngine::create(), a);
}

}  // namespace
}  // namespace zeltest
