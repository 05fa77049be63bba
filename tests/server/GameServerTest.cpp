// The reference game server seen from a raw loopback client: heartbeats, echo, game types,
// every fault mode and several clients at once.
#include "server/GameServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/NetEncrypt.h"
#include "net/PacketBase.h"
#include "server/RawClient.h"

namespace {

using namespace std::chrono_literals;
using zelframe::PACKET_TYPE_HEARTBEAT;
using zelframe::PACKET_TYPE_HEARTBEAT_REPLY;
using zelserver::EncodePacket;
using zelserver::GameServer;
using zelserver::GameServerOptions;
using zeltest::Bytes;
using zeltest::Le32;
using zeltest::RawClient;

constexpr uint32_t kHeartbeatPayload = 10018;

Bytes Heartbeat(int32_t extra = 0) {
    return EncodePacket(PACKET_TYPE_HEARTBEAT, Le32(kHeartbeatPayload), extra);
}

Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(seed + i * 13);
    }
    return b;
}

std::unique_ptr<GameServer> Started(GameServerOptions o = {}) {
    auto s = std::make_unique<GameServer>(std::move(o));
    std::string error;
    EXPECT_TRUE(s->start(&error)) << error;
    EXPECT_NE(s->port(), 0);
    return s;
}

// A heartbeat gets a type-21103 reply with the header in clear and the same payload
// enciphered, and the server records it.
TEST(GameServer, AnswersHeartbeatWithEncipheredSamePayload) {
    auto server = Started();
    RawClient c(server->port());
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.send(Heartbeat(77)));
    auto reply = c.readPacket();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, PACKET_TYPE_HEARTBEAT_REPLY);
    EXPECT_EQ(reply->length, 16);
    EXPECT_EQ(reply->extra, 77);
    EXPECT_EQ(reply->payload, Le32(kHeartbeatPayload));
    EXPECT_NE(Bytes(reply->wire.begin() + 12, reply->wire.end()), Le32(kHeartbeatPayload));
    ASSERT_EQ(server->heartbeatCount(), 1u);
    EXPECT_EQ(server->heartbeatTimes().size(), 1u);
    const auto log = server->packets();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].type, PACKET_TYPE_HEARTBEAT);
    EXPECT_EQ(log[0].length, 16);
    EXPECT_EQ(log[0].extra, 77);
    EXPECT_EQ(log[0].payload, Le32(kHeartbeatPayload));
    EXPECT_EQ(log[0].connection, 1);
}

// Ordinary packets come back byte for byte, the ping comes back as a pong, and the server's log
// holds the deciphered payloads; all sent in one write to exercise the framing.
TEST(GameServer, EchoesAndAnswersPingInOrder) {
    auto server = Started();
    RawClient c(server->port());
    ASSERT_TRUE(c.ok());
    struct Case {
        int32_t type;
        size_t payload;
        int32_t expectType;
    };
    const Case cases[] = {
        {7, 0, 7},       {8, 1, 8},
        {9, 17, 9},      {zelserver::PACKET_TYPE_PING, 5, zelserver::PACKET_TYPE_PONG},
        {-3, 32755, -3},
    };
    Bytes all;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Bytes p =
            EncodePacket(cases[i].type, Pattern(cases[i].payload, uint8_t(i)), int32_t(i * 1000));
        all.insert(all.end(), p.begin(), p.end());
    }
    ASSERT_TRUE(c.send(all));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        auto r = c.readPacket();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->type, cases[i].expectType);
        EXPECT_EQ(r->extra, int32_t(i * 1000));
        EXPECT_EQ(r->payload, Pattern(cases[i].payload, uint8_t(i)));
        EXPECT_EQ(r->wire, EncodePacket(cases[i].expectType, r->payload, r->extra));
    }
    const auto log = server->packets();
    ASSERT_EQ(log.size(), std::size(cases));
    EXPECT_EQ(log[4].length, 32767);
    EXPECT_EQ(log[4].payload, Pattern(32755, 4));
}

// Without heartbeat replies the heartbeat is swallowed while echo goes on; switching replies
// back on at run time answers the next one.
TEST(GameServer, NoHeartbeatReplyThenOnAgain) {
    GameServerOptions o;
    o.heartbeatReply = false;
    auto server = Started(o);
    RawClient c(server->port());
    Bytes two = Heartbeat();
    const Bytes echo = EncodePacket(5, Pattern(3, 1));
    two.insert(two.end(), echo.begin(), echo.end());
    ASSERT_TRUE(c.send(two));
    auto r = c.readPacket();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, 5);
    EXPECT_TRUE(c.staysQuiet(100ms));
    EXPECT_EQ(server->heartbeatCount(), 1u);

    server->setHeartbeatReply(true);
    ASSERT_TRUE(c.send(Heartbeat()));
    r = c.readPacket();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, PACKET_TYPE_HEARTBEAT_REPLY);
}

// A delayed heartbeat reply leaves no earlier than the delay, and traffic behind it is not
// held back.
TEST(GameServer, HeartbeatDelayHoldsOnlyTheReply) {
    GameServerOptions o;
    o.heartbeatDelay = 200ms;
    auto server = Started(o);
    RawClient c(server->port());
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(c.send(Heartbeat()));
    ASSERT_TRUE(c.send(EncodePacket(6, Pattern(2, 9))));
    auto first = c.readPacket();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, 6);
    auto reply = c.readPacket();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, PACKET_TYPE_HEARTBEAT_REPLY);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 200ms);
    EXPECT_EQ(reply->payload, Le32(kHeartbeatPayload));
}

// Close-after-N answers N packets, then ends the stream; what came behind is not logged.
TEST(GameServer, ClosesAfterNPackets) {
    GameServerOptions o;
    o.closeAfterPackets = 2;
    auto server = Started(o);
    RawClient c(server->port());
    Bytes three;
    for (int i = 0; i < 3; ++i) {
        const Bytes p = EncodePacket(20 + i, Pattern(4, uint8_t(i)));
        three.insert(three.end(), p.begin(), p.end());
    }
    ASSERT_TRUE(c.send(three));
    for (int i = 0; i < 2; ++i) {
        auto r = c.readPacket();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->type, 20 + i);
    }
    EXPECT_TRUE(c.waitClosed());
    EXPECT_TRUE(server->waitForClosedConnections(1, 20000ms));
    EXPECT_EQ(server->packetCount(), 2u);
}

// A stalled server lets the client's writes back up; once reading resumes every packet written
// arrives, none lost or doubled.
TEST(GameServer, StallFillsClientThenResumesWithoutLoss) {
    GameServerOptions o;
    o.stall = true;
    auto server = Started(o);
    RawClient c(server->port(), 4096);
    ASSERT_TRUE(server->waitForConnections(1, 20000ms));
    const Bytes packet = EncodePacket(3, Pattern(1012, 0));
    size_t written = 0;
    int packets = 0;
    Bytes rest;  // the tail of the packet the full socket cut short
    constexpr size_t kCap = 16u << 20;
    while (written < kCap) {
        pollfd p{c.socketFd(), POLLOUT, 0};
        if (poll(&p, 1, 100) <= 0) {
            break;  // the send buffer stayed full for 100 ms
        }
        const size_t n = c.trySend(packet);
        if (n == 0) {
            break;
        }
        written += n;
        ++packets;
        if (n < packet.size()) {
            rest.assign(packet.begin() + static_cast<std::ptrdiff_t>(n), packet.end());
            break;
        }
    }
    RecordProperty("bytes_written_before_full", std::to_string(written));
    EXPECT_LT(written, kCap);
    EXPECT_GT(written, 0u);
    EXPECT_EQ(server->packetCount(), 0u);

    server->setEcho(false);
    server->setStall(false);
    ASSERT_TRUE(c.send(rest));
    ASSERT_TRUE(server->waitForPackets(size_t(packets), 20000ms));
    EXPECT_TRUE(c.staysQuiet(50ms));
    EXPECT_EQ(server->packetCount(), size_t(packets));
    for (const auto& p : server->packets()) {
        ASSERT_EQ(p.payload, Pattern(1012, 0));
    }
}

// Byte-by-byte answers reach the client in many small reads and still frame into whole packets.
TEST(GameServer, ByteByByteAnswersReassemble) {
    GameServerOptions o;
    o.byteByByte = true;
    o.byteDelay = 300us;
    auto server = Started(o);
    RawClient c(server->port());
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(c.send(Heartbeat()));
    ASSERT_TRUE(c.send(EncodePacket(11, Pattern(20, 5))));
    auto reply = c.readPacket();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, PACKET_TYPE_HEARTBEAT_REPLY);
    EXPECT_EQ(reply->payload, Le32(kHeartbeatPayload));
    auto echo = c.readPacket();
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->payload, Pattern(20, 5));
    // 48 bytes, each its own write 300 us after the previous one; reads may merge some.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 47 * 300us);
    EXPECT_GE(c.reads(), 2);
}

// The short-length mode greets each client with a frame whose length field is below 12.
TEST(GameServer, SendsShortLengthFrameOnAccept) {
    GameServerOptions o;
    o.sendShortLength = true;
    auto server = Started(o);
    RawClient c(server->port());
    auto head = c.readBytes(12);
    ASSERT_TRUE(head);
    const auto h = zelframe::ReadPacketHeader(head->data());
    EXPECT_EQ(h.type, zelserver::PACKET_TYPE_SHORT);
    EXPECT_EQ(h.length, 8);
    EXPECT_LT(h.length, 12);
}

// Silent reads and logs everything but answers nothing; no-echo keeps heartbeats and game
// types answered and drops only the echo.
TEST(GameServer, SilentAndNoEcho) {
    struct Case {
        const char* name;
        bool silent;
        bool echo;
        std::vector<int32_t> answers;
    };
    const Case cases[] = {
        {"silent", true, true, {}},
        {"no-echo", false, false, {PACKET_TYPE_HEARTBEAT_REPLY, zelserver::PACKET_TYPE_PONG}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        GameServerOptions o;
        o.silent = k.silent;
        o.echo = k.echo;
        auto server = Started(o);
        RawClient c(server->port());
        Bytes all = Heartbeat();
        for (const Bytes& p : {EncodePacket(4, Pattern(6, 2)),
                               EncodePacket(zelserver::PACKET_TYPE_PING, Pattern(3, 1))}) {
            all.insert(all.end(), p.begin(), p.end());
        }
        ASSERT_TRUE(c.send(all));
        ASSERT_TRUE(server->waitForPackets(3, 20000ms));
        for (int32_t type : k.answers) {
            auto r = c.readPacket();
            ASSERT_TRUE(r);
            EXPECT_EQ(r->type, type);
        }
        EXPECT_TRUE(c.staysQuiet(100ms));
    }
}

// A client whose length field cannot frame a packet (below 12, or beyond what the ring holds)
// is dropped instead of stalling the server.
TEST(GameServer, DropsClientWithUnframeableLength) {
    struct Case {
        int32_t length;
        size_t trailing;
    };
    for (const Case k : {Case{4, 0}, Case{-1, 0}, Case{0x40000000, 200000}}) {
        SCOPED_TRACE(k.length);
        auto server = Started();
        RawClient c(server->port());
        Bytes bad(12 + k.trailing);
        zelframe::WritePacketHeader(bad.data(), {1, k.length, 0});
        c.send(bad);  // may fail part-way once the server has closed
        EXPECT_TRUE(c.waitClosed());
        EXPECT_TRUE(server->waitForClosedConnections(1, 20000ms));
        EXPECT_EQ(server->badFrameCount(), 1);
        EXPECT_EQ(server->packetCount(), 0u);
    }
}

// Several clients each get their own answers; sendToAll, sendRaw and closeAll reach every one,
// and a client that leaves is counted.
TEST(GameServer, SeveralClients) {
    auto server = Started();
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<RawClient>(server->port()));
        ASSERT_TRUE(clients.back()->ok());
    }
    ASSERT_TRUE(server->waitForConnections(3, 20000ms));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(clients[size_t(i)]->send(EncodePacket(30, Pattern(8, uint8_t(i)), i)));
    }
    for (int i = 0; i < 3; ++i) {
        auto r = clients[size_t(i)]->readPacket();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->extra, i);
        EXPECT_EQ(r->payload, Pattern(8, uint8_t(i)));
    }
    EXPECT_EQ(server->sendToAll(40, Pattern(5, 7), 9), 3);
    const Bytes raw = {1, 2, 3};
    EXPECT_EQ(server->sendRaw(raw), 3);
    for (auto& c : clients) {
        auto r = c->readPacket();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->type, 40);
        EXPECT_EQ(r->extra, 9);
        EXPECT_EQ(r->payload, Pattern(5, 7));
        EXPECT_EQ(c->readBytes(3), raw);
    }
    EXPECT_TRUE(server->sendTo(2, 41, {}));
    auto only = clients[1]->readPacket();
    ASSERT_TRUE(only);
    EXPECT_EQ(only->length, 12);
    EXPECT_TRUE(clients[0]->staysQuiet(50ms));
    EXPECT_FALSE(server->sendTo(99, 41, {}));

    clients[0]->close();
    ASSERT_TRUE(server->waitForClosedConnections(1, 20000ms));
    EXPECT_EQ(server->openConnectionCount(), 2);
    server->closeAll();
    EXPECT_TRUE(clients[1]->waitClosed());
    EXPECT_TRUE(clients[2]->waitClosed());
    EXPECT_TRUE(server->waitForClosedConnections(3, 20000ms));
    EXPECT_EQ(server->connectionCount(), 3);
}

// Waits give up at their timeout, and a stopped server frees its port and can start again.
TEST(GameServer, WaitsTimeOutAndRestart) {
    auto server = Started();
    EXPECT_FALSE(server->waitForPackets(1, 30ms));
    EXPECT_FALSE(server->waitForConnections(1, 30ms));
    const uint16_t port = server->port();
    server->stop();
    EXPECT_EQ(server->port(), 0);
    RawClient refused(port);
    EXPECT_FALSE(refused.ok());
    server->stop();
    ASSERT_TRUE(server->start());
    RawClient c(server->port());
    ASSERT_TRUE(c.send(Heartbeat()));
    EXPECT_TRUE(c.readPacket());
}

// A host that cannot be bound is reported, not thrown.
TEST(GameServer, BadHostFailsToStart) {
    GameServerOptions o;
    o.host = "203.0.113.1";  // TEST-NET-3, never a local address
    GameServer server(o);
    std::string error;
    EXPECT_FALSE(server.start(&error));
    EXPECT_NE(error.find("bind"), std::string::npos) << error;
}

}  // namespace
