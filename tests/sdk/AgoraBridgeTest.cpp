// The voice multiplexer: each call id reaches its engine call with its arguments in order,
// the status becomes true/false/nothing, and the engine's set-up and replacement.
#include "sdk/AgoraTestSupport.h"

using zeltest::AgoraLuaTest;

namespace {

using voice::Simulation;
using Log = std::vector<std::string>;
using Values = std::vector<std::string>;

const std::string kKeepSession = R"(setParameters("{\"che.audio.keep.audiosession\":true}"))";

struct CallCase {
    const char* name;
    const char* args;  // the Lua arguments of callfunc, call id first
    Log calls;         // what the engine recorded
    Values result;     // what callfunc returned
};

class AgoraCalls : public AgoraLuaTest, public ::testing::WithParamInterface<CallCase> {};

// With an engine set up, and outside a channel unless the case joins.
TEST_P(AgoraCalls, ReachTheEngineInOrder) {
    setUpEngine();
    EXPECT_EQ(run(std::string("return sdk():callfunc(") + GetParam().args + ")"),
              GetParam().result);
    EXPECT_EQ(Simulation::callLog(), GetParam().calls);
    EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, AgoraCalls,
    ::testing::Values(
        CallCase{"IsEnabled", "1401", {}, {"true"}},
        CallCase{"Join",
                 "1402, 'tok', 'room', 7",
                 {kKeepSession, "setAudioProfile(3, 3)", R"(joinChannel("tok", "room", null, 7))"},
                 {"true"}},
        CallCase{
            "JoinTopUidAndNumberTexts",
            "1402, nil, 42, 4294967295",
            {kKeepSession, "setAudioProfile(3, 3)", R"(joinChannel("", "42", null, 4294967295))"},
            {"true"}},
        CallCase{"JoinNegativeUidWrapsAs32Bit",
                 "1402, 't', 'room', -1",
                 {kKeepSession, "setAudioProfile(3, 3)",
                  R"(joinChannel("t", "room", null, 4294967295))"},
                 {"true"}},
        CallCase{"JoinRefusedChannel",
                 "1402, 't', ''",
                 {kKeepSession, "setAudioProfile(3, 3)", R"(joinChannel("t", "", null, 0))"},
                 {"false"}},
        CallCase{"Leave", "1403", {"leaveChannel()"}, {"true"}},
        CallCase{"AudioOn", "1404, true", {"enableAudio()"}, {"true"}},
        CallCase{"AudioOff", "1404, false", {"disableAudio()"}, {"true"}},
        CallCase{"SendOff", "1405, nil", {"muteLocalAudioStream(true)"}, {"true"}},
        CallCase{"SendOn", "1405, 0", {"muteLocalAudioStream(false)"}, {"true"}},
        CallCase{"RecvOff", "1406, false", {"muteAllRemoteAudioStreams(true)"}, {"true"}},
        CallCase{"RecvOn", "1406, 'yes'", {"muteAllRemoteAudioStreams(false)"}, {"true"}},
        CallCase{"VolumeIndication",
                 "1407, 200, '3', true",
                 {"enableAudioVolumeIndication(200, 3, true)"},
                 {"true"}},
        CallCase{"VolumeIndicationRefused",
                 "1407, 5, 3, false",
                 {"enableAudioVolumeIndication(5, 3, false)"},
                 {"false"}},
        // Outside a channel the engine answers "not ready": no value at all.
        CallCase{"RenewTokenNotInChannel", "1408, 'tok2'", {R"(renewToken("tok2"))"}, {}},
        CallCase{"RecordingVolume", "1409, 150.9", {"adjustRecordingSignalVolume(150)"}, {"true"}},
        CallCase{
            "RecordingVolumeRefused", "1409, 500", {"adjustRecordingSignalVolume(500)"}, {"false"}},
        CallCase{"PlaybackVolume", "1410, 80", {"adjustPlaybackSignalVolume(80)"}, {"true"}},
        CallCase{"Poll", "1411", {}, {}},
        CallCase{"StartMixing",
                 "1413, 'music.mp3', true, false, 2",
                 {R"(startAudioMixing("music.mp3", true, false, 2))"},
                 {"true"}},
        CallCase{"StopMixing", "1414", {"stopAudioMixing()"}, {"true"}},
        CallCase{"PauseMixingRefused", "1415", {"pauseAudioMixing()"}, {"false"}},
        CallCase{"ResumeMixingRefused", "1416", {"resumeAudioMixing()"}, {"false"}},
        CallCase{"PlayEffect",
                 "1417, 5, 'boom.wav', 1, 1.5, -0.5, 80, true",
                 {R"(playEffect(5, "boom.wav", 1, 1.5, -0.5, 80, true))"},
                 {"true"}},
        CallCase{"PlayEffectRefused",
                 "1417, 5, 'boom.wav', 1, 3, 0, 80",
                 {R"(playEffect(5, "boom.wav", 1, 3, 0, 80, false))"},
                 {"false"}},
        CallCase{"StopEffect", "1418, 5", {"stopEffect(5)"}, {"true"}},
        CallCase{"MuteRemote", "1419, 4242, true", {"muteRemoteAudioStream(4242, true)"}, {"true"}},
        CallCase{"UnmuteRemoteTopUid",
                 "1419, 4294967295",
                 {"muteRemoteAudioStream(4294967295, false)"},
                 {"true"}},
        // A later app id replaces the engine: the old one goes first, then the full set-up.
        CallCase{"SetAppIdAgain",
                 "1412, 'second'",
                 {"release()", "createAgoraRtcEngine()",
                  R"(initialize(handler, "second", null, 4294967295))", "setChannelProfile(2)"},
                 {}}),
    [](const ::testing::TestParamInfo<CallCase>& param) { return std::string(param.param.name); });

// Before any app id there is no engine: every status call is false, nothing reaches an
// engine, and 1411 and 1412-less ids push nothing else.
TEST_F(AgoraLuaTest, WithoutEngineEverythingIsFalse) {
    for (int id = 1401; id <= 1419; ++id) {
        if (id == 1411 || id == 1412) {
            continue;
        }
        EXPECT_EQ(run("return sdk():callfunc(" + std::to_string(id) + ", 't', 'room', 7)"),
                  Values{"false"})
            << id;
    }
    EXPECT_EQ(run("return sdk():callfunc(1411)"), Values{});
    EXPECT_TRUE(Simulation::callLog().empty());
    EXPECT_EQ(Simulation::liveEngineCount(), 0u);
}

// The first app id creates and sets up the engine with the id, every area and the game
// profile; 1412 itself answers nothing.
TEST_F(AgoraLuaTest, SetAppIdSetsUpTheEngine) {
    EXPECT_EQ(run("return sdk():callfunc(1412, 'demo-app')"), Values{});
    EXPECT_EQ(Simulation::callLog(),
              (Log{"createAgoraRtcEngine()", R"(initialize(handler, "demo-app", null, 4294967295))",
                   "setChannelProfile(2)"}));
    EXPECT_EQ(run("return sdk():callfunc(1401)"), Values{"true"});
    EXPECT_EQ(Simulation::liveEngineCount(), 1u);
}

// A factory that throws, or an app id the engine refuses, leaves the bridge without an engine
// (and without the earlier one), which 1401 reports.
TEST_F(AgoraLuaTest, FailedSetUpLeavesNoEngine) {
    setUpEngine();
    Simulation::failNextCreate();
    EXPECT_EQ(run("return sdk():callfunc(1412, 'again')"), Values{});
    EXPECT_EQ(run("return sdk():callfunc(1401)"), Values{"false"});
    EXPECT_EQ(run("return sdk():callfunc(1403)"), Values{"false"});
    EXPECT_EQ(Simulation::liveEngineCount(), 0u);

    setUpEngine();
    EXPECT_EQ(run("return sdk():callfunc(1412, nil)"), Values{});
    EXPECT_EQ(Simulation::callLog(),
              (Log{"release()", "createAgoraRtcEngine()",
                   R"(initialize(handler, "", null, 4294967295))", "release()"}));
    EXPECT_EQ(run("return sdk():callfunc(1401)"), Values{"false"});
    EXPECT_EQ(Simulation::liveEngineCount(), 0u);
    EXPECT_TRUE(errors.empty());
}

// Leaving keeps the engine: a later join on it works.
TEST_F(AgoraLuaTest, LeaveKeepsTheEngine) {
    setUpEngine();
    EXPECT_EQ(run("return sdk():callfunc(1402, 't', 'room', 3)"), Values{"true"});
    ASSERT_TRUE(Simulation::latest().waitIdle());
    EXPECT_EQ(run("return sdk():callfunc(1408, 'fresh')"), Values{"true"});
    EXPECT_EQ(run("return sdk():callfunc(1403)"), Values{"true"});
    EXPECT_EQ(run("return sdk():callfunc(1401)"), Values{"true"});
    EXPECT_EQ(run("return sdk():callfunc(1402, 't', 'room2', 3)"), Values{"true"});
    EXPECT_EQ(Simulation::liveEngineCount(), 1u);
}

}  // namespace
