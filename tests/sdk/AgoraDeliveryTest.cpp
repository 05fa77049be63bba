// Events the voice engine raises on its own thread reach the scripts' result handler on the
// main thread, in the order raised. No JVM here, so ThreadSanitizer covers the handoff.
#include "sdk/AgoraTestSupport.h"
#include "voice/lua/VoiceSimulationLua.h"

using zelframe::TYPE_RESULT;
using zeltest::AgoraLuaTest;

namespace {

using voice::Simulation;
using Values = std::vector<std::string>;

// Periodic indications off in practice (first one due after a minute); ticks are explicit.
const char* const kJoin =
    "assert(sdk():callfunc(1407, 60000, 3, false)) "
    "assert(sdk():callfunc(1402, 'tok', 'room', 7))";

// Remote users, mutes, errors and a connection loss, then a leave: the handler sees exactly
// these, only once the main thread runs its frame.
TEST_F(AgoraLuaTest, EngineThreadEventsArriveInOrderOnTheNextFrame) {
    setUpEngine();
    registerRecorder(TYPE_RESULT, "");
    ASSERT_EQ(run(kJoin), Values{});
    voice::SimulationControl control = Simulation::latest();
    ASSERT_TRUE(control.addRemoteUser(11, 5));
    ASSERT_TRUE(control.setRemoteSpeaking(11, 99));
    ASSERT_TRUE(control.tickVolumeIndication());
    ASSERT_TRUE(control.setRemoteMuted(11, true));
    ASSERT_TRUE(control.raiseError(17));
    constexpr unsigned int kBurst = 200;
    for (unsigned int uid = 100; uid < 100 + kBurst; ++uid) {
        ASSERT_TRUE(
            control.post([uid](voice::IRtcEngineEventHandler& h) { h.onUserJoined(uid, 0); }));
    }
    ASSERT_TRUE(control.loseConnection());
    ASSERT_TRUE(control.removeRemoteUser(11, voice::OfflineReason::Dropped));
    // A leave that overtakes the join in the engine's queue cancels the join's report.
    ASSERT_TRUE(control.waitIdle());
    ASSERT_EQ(run("return sdk():callfunc(1403)"), Values{"true"});
    ASSERT_TRUE(control.waitIdle());
    EXPECT_TRUE(got().empty());

    frame();
    Values expected = {
        R"({"name":"agora_user_joined","uid":11})",
        R"({"name":"agora_audio_volume_indication","speakers":[{"uid":11,"volume":99}],)"
        R"("speakerNumber":1,"totalVolume":99})",
        R"({"name":"agora_user_mute_audio","uid":11,"muted":true})",
        R"({"name":"agora_error","err":17})",
    };
    for (unsigned int uid = 100; uid < 100 + kBurst; ++uid) {
        expected.push_back(R"({"name":"agora_user_joined","uid":)" + std::to_string(uid) + "}");
    }
    expected.push_back(R"({"name":"agora_connection_lost"})");
    expected.push_back(R"({"name":"agora_user_offline","uid":11,"reason":1})");
    expected.push_back(R"({"name":"agora_leave_channel"})");

    Values texts = got();
    ASSERT_FALSE(texts.empty());
    // The join's elapsed time is the engine's to measure; the rest is exact.
    EXPECT_EQ(
        texts.front().rfind(R"({"name":"agora_join_channel_success","channel":"room","uid":7)", 0),
        0u)
        << texts.front();
    texts.erase(texts.begin());
    EXPECT_EQ(texts, expected);
    EXPECT_TRUE(errors.empty());
}

// A new app id while the old engine streams indications every 10 ms: the old engine stops
// before it is freed (its control goes invalid), one engine lives on, and what it raised
// before is delivered.
TEST_F(AgoraLuaTest, ReplacingTheEngineWhileItRaisesEvents) {
    setUpEngine("first");
    registerRecorder(TYPE_RESULT, "");
    ASSERT_EQ(run("assert(sdk():callfunc(1407, 10, 0, false)) "
                  "assert(sdk():callfunc(1402, '', 'room', 1))"),
              Values{});
    voice::SimulationControl first = Simulation::latest();
    ASSERT_TRUE(first.addRemoteUser(2));
    ASSERT_TRUE(first.setRemoteSpeaking(2, 50));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(first.tickVolumeIndication());
        ASSERT_TRUE(first.waitIdle());
        frame();
    }
    ASSERT_EQ(run("sdk():callfunc(1412, 'second')"), Values{});
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(Simulation::liveEngineCount(), 1u);
    ASSERT_EQ(run("return sdk():callfunc(1402, '', 'room', 1)"), Values{"true"});
    ASSERT_TRUE(Simulation::latest().waitIdle());
    frame();
    const Values texts = got();
    ASSERT_GE(texts.size(), 5u);  // join, user, three ticks at least, then the new join
    EXPECT_EQ(texts.back().rfind(R"({"name":"agora_join_channel_success")", 0), 0u);
    EXPECT_TRUE(errors.empty());
}

// The desktop's VoiceSimulation table plays the remote side of the latest engine, and says
// false for bad arguments or without an engine.
TEST_F(AgoraLuaTest, VoiceSimulationTableDrivesTheRemoteSide) {
    registerVoiceSimulation(L());
    EXPECT_EQ(
        run("return VoiceSimulation.addRemoteUser(5), VoiceSimulation.tickVolumeIndication()"),
        (Values{"false", "false"}));
    setUpEngine();
    registerRecorder(TYPE_RESULT, "");
    ASSERT_EQ(run(kJoin), Values{});
    EXPECT_EQ(run("local s = VoiceSimulation return s.addRemoteUser('x'), s.addRemoteUser(0), "
                  "s.addRemoteUser(1.5), s.addRemoteUser(4294967296), s.setRemoteSpeaking(5, -1)"),
              (Values{"false", "false", "false", "false", "false"}));
    EXPECT_EQ(run("local s = VoiceSimulation return s.addRemoteUser(4294967295), "
                  "s.setRemoteSpeaking(4294967295, 90), s.tickVolumeIndication(), "
                  "s.removeRemoteUser(4294967295)"),
              (Values{"true", "true", "true", "true"}));
    ASSERT_TRUE(Simulation::latest().waitIdle());
    frame();
    Values texts = got();
    ASSERT_EQ(texts.size(), 4u);
    texts.erase(texts.begin());
    EXPECT_EQ(texts,
              (Values{R"({"name":"agora_user_joined","uid":4294967295})",
                      R"({"name":"agora_audio_volume_indication","speakers":[{"uid":4294967295,)"
                      R"("volume":90}],"speakerNumber":1,"totalVolume":90})",
                      R"({"name":"agora_user_offline","uid":4294967295,"reason":0})"}));
    EXPECT_TRUE(errors.empty());
}

}  // namespace
