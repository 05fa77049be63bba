// Heartbeat, weak-link and link-lost rules, disconnect waiting and the background pause, driven
// through the clock seam one engine second at a time.
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace zeltest {
namespace {

using std::chrono::milliseconds;
using zelserver::GameServerOptions;

class HeartbeatTest : public EngineTest {
protected:
    /// Advances half a second at a time (so no pass ever sees the clock skip a whole second),
    /// letting each step settle, until `done` or `limit` seconds after the connect; notes when
    /// (seconds after the connect) each heartbeat reached the server.
    void StepUntil(
        int limit, const std::function<bool()>& done = [] { return false; }) {
        while (Elapsed() < limit && !done()) {
            zelframe::NetClock::advanceForTesting(500);
            Sync();
            NoteHeartbeats();
        }
    }

    /// Records the current second for each heartbeat the server read since the last note.
    void NoteHeartbeats() {
        while (heartbeatSeconds.size() < server->heartbeatCount()) {
            heartbeatSeconds.push_back(Elapsed());
        }
    }

    /// Seconds after the connect at which `handler` was called.
    std::vector<int> SecondsOf(int handler) const {
        std::vector<int> out;
        for (const Call& c : caller.of(handler)) {
            out.push_back(c.second - connectSecond);
        }
        return out;
    }

    /// Starts a server that answers heartbeats (or, with false, never does) and connects.
    void ConnectToServer(bool heartbeatReply) {
        GameServerOptions options;
        options.heartbeatReply = heartbeatReply;
        StartServer(options);
        Connect();
    }

    std::vector<int> heartbeatSeconds;
};

// Heartbeats must leave every 15 s; allow one second for the pass and the clock steps.
void ExpectNear(const std::vector<int>& got, const std::vector<int>& want) {
    ASSERT_EQ(got.size(), want.size()) << ::testing::PrintToString(got);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_GE(got[i], want[i]) << i;
        EXPECT_LE(got[i], want[i] + 1) << i;
    }
}

// With a prompt server heartbeats leave 15, 30, 45 s after the connect and no link event comes.
TEST_F(HeartbeatTest, PromptServerKeepsTheLink) {
    StartServer();
    Connect();
    StepUntil(47);
    ExpectNear(heartbeatSeconds, {15, 30, 45});
    const auto packets = server->packets();
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets[0].length, 16);
    EXPECT_EQ(packets[0].payload, (Bytes{0x22, 0x27, 0, 0}));  // 10018, deciphered
    EXPECT_EQ(caller.calls.size(), 1u);                        // the onConnect only
    EXPECT_TRUE(net->isConnected());
}

// A server that never answers heartbeats: onNetLower once at 31 s, onNetClose then onClose at
// 76 s, with heartbeats at 15 ... 75 s.
TEST_F(HeartbeatTest, SilentServerLowersThenLosesTheLink) {
    LogCapture log;
    ConnectToServer(false);
    StepUntil(90, [&] { return caller.count(kOnClose) > 0; });
    ExpectNear(heartbeatSeconds, {15, 30, 45, 60, 75});
    ExpectNear(SecondsOf(kOnNetLower), {31});
    ExpectNear(SecondsOf(kOnNetClose), {76});
    ASSERT_EQ(caller.count(kOnClose), 1u);
    EXPECT_EQ(caller.of(kOnClose)[0].frame, caller.of(kOnNetClose)[0].frame + 1);
    EXPECT_FALSE(net->isConnected());
    EXPECT_TRUE(log.contains("[NET DEBUG] [NetEngine] heartbeat timeout"));
    EXPECT_TRUE(log.contains("[NET DEBUG] onNetLower"));
    EXPECT_TRUE(log.contains("[NET DEBUG] onNetClose"));
    EXPECT_TRUE(log.contains("[NET DEBUG] onDisconnect"));
}

// A reply after the weak-link event clears it, and a second silence raises it again.
TEST_F(HeartbeatTest, ReplyClearsWeakLinkAndSilenceRaisesItAgain) {
    ConnectToServer(false);
    StepUntil(40, [&] { return caller.count(kOnNetLower) == 1; });
    ASSERT_EQ(caller.count(kOnNetLower), 1u);
    server->setHeartbeatReply(true);
    StepUntil(50, [&] { return heartbeatSeconds.size() == 3; });  // the 45 s one is answered
    server->setHeartbeatReply(false);
    StepUntil(85, [&] { return caller.count(kOnNetLower) == 2; });
    ExpectNear(SecondsOf(kOnNetLower), {31, 76});
    EXPECT_EQ(caller.count(kOnNetClose), 0u);
}

// A reply that comes seconds after its heartbeat still counts when it comes: the silence runs
// from the reply, not from the heartbeat.
TEST_F(HeartbeatTest, LateReplyStillCounts) {
    ConnectToServer(false);
    StepUntil(16);
    ASSERT_EQ(heartbeatSeconds.size(), 1u);
    StepUntil(25);
    const Bytes reply =
        zelserver::EncodePacket(zelframe::PACKET_TYPE_HEARTBEAT_REPLY, {0x22, 0x27, 0, 0});
    ASSERT_EQ(server->sendRaw(reply), 1);
    Sync();
    // 31 s after the connect, 25 after the heartbeat's send: only the late reply keeps this up.
    StepUntil(50);
    EXPECT_EQ(caller.count(kOnNetLower), 0u);
    StepUntil(60, [&] { return caller.count(kOnNetLower) > 0; });
    ExpectNear(SecondsOf(kOnNetLower), {56});
    EXPECT_TRUE(net->isConnected());
}

// Disconnect waiting: the probe leaves at once; without a reply the link is dropped once more
// than the limit has passed, with a reply nothing happens; either way the state is clean for
// the next connection.
TEST_F(HeartbeatTest, DisconnectWaiting) {
    for (const bool reply : {true, false}) {
        SCOPED_TRACE(reply);
        caller.calls.clear();
        heartbeatSeconds.clear();
        ConnectToServer(reply);
        net->startNetDisconnectWaiting();
        // One pass takes the request over, the next sends the probe: no clock step needed.
        ASSERT_TRUE(WaitPasses(3));
        Sync();
        EXPECT_EQ(server->heartbeatCount(), 1u);
        EXPECT_EQ(net->getWaitState(), reply ? CNetEngine::WAIT_NONE : CNetEngine::WAIT_PROBING);
        Advance(5);  // five seconds since the probe: within the limit
        EXPECT_TRUE(net->isConnected());
        Advance(1);
        EXPECT_EQ(net->isConnected(), reply);
        EXPECT_EQ(caller.count(kOnNetClose), reply ? 0u : 1u);
        EXPECT_EQ(caller.count(kOnClose), reply ? 0u : 1u);
        EXPECT_EQ(net->getWaitState(), CNetEngine::WAIT_NONE);
        net->Stop();
        server.reset();
    }
    // A new connection is not ended by the old probe's limit.
    caller.calls.clear();
    ConnectToServer(false);
    Advance(7);
    EXPECT_TRUE(net->isConnected());
}

// A waiting limit of 15 s or more never fires: every regular heartbeat pushes it back, and the
// 76-second rule ends the silent link.
TEST_F(HeartbeatTest, LongWaitingLimitIsPushedBack) {
    LogCapture log;
    ConnectToServer(false);
    net->setNetDisconnectWaitingTime(15);
    net->startNetDisconnectWaiting();
    ASSERT_TRUE(WaitPasses(3));
    Sync();
    ASSERT_EQ(server->heartbeatCount(), 1u);
    NoteHeartbeats();
    StepUntil(90, [&] { return caller.count(kOnClose) > 0; });
    ExpectNear(SecondsOf(kOnNetClose), {76});
    EXPECT_TRUE(log.contains("[NET DEBUG] [NetEngine] heartbeat timeout"));
    EXPECT_FALSE(log.contains("net waiting timeout"));
}

// In the background nothing is sent and no link event comes however long it lasts; on the
// return a heartbeat leaves at once when one is due, and the silence counts from the return.
TEST_F(HeartbeatTest, BackgroundSuspendsTheChecks) {
    struct Case {
        int away;
        bool heartbeatOnReturn;
    };
    for (const Case c : {Case{5, false}, Case{200, true}}) {
        SCOPED_TRACE(c.away);
        caller.calls.clear();
        heartbeatSeconds.clear();
        ConnectToServer(false);
        net->SetBackgroudRun(true);
        for (int step = 0; step < c.away; step += 20) {
            Advance(std::min(20, c.away - step));
        }
        EXPECT_EQ(server->heartbeatCount(), 0u);
        EXPECT_EQ(caller.calls.size(), 1u);
        EXPECT_TRUE(net->isConnected());

        const int back = Elapsed();
        net->SetBackgroudRun(false);
        Sync();
        EXPECT_EQ(server->heartbeatCount(), c.heartbeatOnReturn ? 1u : 0u);
        NoteHeartbeats();
        StepUntil(back + 40, [&] { return caller.count(kOnNetLower) > 0; });
        ASSERT_EQ(caller.count(kOnNetLower), 1u);
        const int lowered = SecondsOf(kOnNetLower)[0] - back;
        EXPECT_GE(lowered, 31);
        EXPECT_LE(lowered, 32);
        net->Stop();
        server.reset();
    }
}

// Returning from a long absence never drops a healthy link, even when the worker runs a whole
// pass while the return is under way: the clocks restart before the checks come back on.
TEST_F(HeartbeatTest, ReturnFromBackgroundKeepsTheLink) {
    StartServer();
    Connect();
    net->SetBackgroudRun(true);
    Advance(100);
    // The reply clock restarts inside the return; hold the main thread there for two passes.
    zelframe::NetLog::setSink([this](const std::string& line) {
        if (line.find("recv heartbeat") != std::string::npos) {
            WaitPasses(3);
        }
    });
    net->SetBackgroudRun(false);
    zelframe::NetLog::setSink({});
    ASSERT_TRUE(WaitPasses(3));
    Drain();
    EXPECT_EQ(caller.count(kOnNetLower), 0u);
    EXPECT_EQ(caller.count(kOnNetClose), 0u);
    EXPECT_TRUE(net->isConnected());
}

}  // namespace
}  // namespace zeltest
