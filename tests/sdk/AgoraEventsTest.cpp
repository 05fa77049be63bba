// The voice engine's callbacks become the scripts' compact JSON event texts, member order and
// presence as the scripts rely on them.
#include <functional>

#include "sdk/AgoraTestSupport.h"
#include "sdk/agorasdk/MyIGamingRtcEngineEventHandler.h"

using zelframe::MyIGamingRtcEngineEventHandler;
using zelframe::TYPE_RESULT;
using zeltest::AgoraLuaTest;

namespace {

// Each table row raises one or more engine callbacks on a handler made for that test and lists the
// exact JSON texts the scripts should get. The parameterised test registers a recorder as result
// handler, runs the row's callback, checks that nothing has arrived yet, then runs one frame and
// compares. The handler is called directly, so no row needs an engine. Comparing whole strings
// pins member order, omitted members and escaping together.
struct EventCase {
    // Becomes the gtest case name through the lambda that closes the table, so it must be unique
    // and hold only letters, digits or underscores.
    const char* name;
    // Takes the engine's interface rather than the concrete handler, so a row can raise only what
    // the engine itself could.
    std::function<void(voice::IRtcEngineEventHandler&)> raise;
    // One text per event in delivery order; an empty list means the callbacks must produce no
    // event at all.
    std::vector<std::string> expected;
};

// The Lua fixture is already a gtest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class AgoraEvents : public AgoraLuaTest, public ::testing::WithParamInterface<EventCase> {};

// Holds the top 32-bit uid, which would print as -1 if it went through a signed int, and a silent
// speaker, who must still be listed.
const voice::AudioVolumeInfo kTwoSpeakers[] = {{4294967295u, 255}, {7, 0}};

// Raised here on the main thread; what the result handler gets on the next frame.
TEST_P(AgoraEvents, TextIsExact) {
    // The recorder has to be in place before the frame runs, since that is when texts are handed
    // over.
    registerRecorder(TYPE_RESULT, "");
    MyIGamingRtcEngineEventHandler handler;
    GetParam().raise(handler);
    // Even an event raised on the main thread waits for the next frame; a handler called from
    // inside the callback would fail here.
    EXPECT_TRUE(got().empty());
    frame();
    // Compares the full list, so an extra, missing or reordered event fails as well as a wrong
    // text.
    EXPECT_EQ(got(), GetParam().expected);
    EXPECT_TRUE(errors.empty());
}

using H = voice::IRtcEngineEventHandler;

// Zero is treated differently by event: joins leave out a uid or elapsed time of 0, while the
// offline event keeps "uid":0 and the volume event keeps its zero counts. Null channel and message
// texts drop their member.
INSTANTIATE_TEST_SUITE_P(
    Table, AgoraEvents,
    ::testing::Values(
        EventCase{"JoinWithUidAndElapsedZero",
                  [](H& h) { h.onJoinChannelSuccess("room", 0, 0); },
                  {R"({"name":"agora_join_channel_success","channel":"room"})"}},
        EventCase{"JoinFull",
                  [](H& h) { h.onJoinChannelSuccess("room", 4294967295u, -3); },
                  {R"({"name":"agora_join_channel_success","channel":"room","uid":4294967295,)"
                   R"("elapsed":-3})"}},
        EventCase{"JoinWithoutChannel",
                  [](H& h) { h.onJoinChannelSuccess(nullptr, 9, 0); },
                  {R"({"name":"agora_join_channel_success","uid":9})"}},
        EventCase{"LeaveDropsStatistics",
                  [](H& h) {
                      // Non-zero figures, so statistics that slipped into the text would show up.
                      h.onLeaveChannel(voice::RtcStats{12, 3});
                  },
                  {R"({"name":"agora_leave_channel"})"}},
        EventCase{"UserJoinedUidZero",
                  [](H& h) { h.onUserJoined(0, 40); },
                  {R"({"name":"agora_user_joined"})"}},
        EventCase{"UserJoinedTopUid",
                  [](H& h) { h.onUserJoined(4294967295u, 40); },
                  {R"({"name":"agora_user_joined","uid":4294967295})"}},
        EventCase{"UserOffline",
                  [](H& h) { h.onUserOffline(0, -1); },
                  {R"({"name":"agora_user_offline","uid":0,"reason":-1})"}},
        EventCase{"ErrorWithoutMessage",
                  [](H& h) { h.onError(-17, nullptr); },
                  {R"({"name":"agora_error","err":-17})"}},
        EventCase{"ErrorMessageEscapedUtf8Kept",
                  [](H& h) { h.onError(5, "say \"hi\"\\\n\x01 caf\xC3\xA9 a/b"); },
                  {"{\"name\":\"agora_error\",\"err\":5,"
                   "\"msg\":\"say \\\"hi\\\"\\\\\\n\\u0001 caf\xC3\xA9 a/b\"}"}},
        EventCase{"MixingNameAsScriptsKnowIt",
                  [](H& h) { h.onAudioMixingStateChanged(3, 1); },
                  {R"({"name":"agora_audior_mixing_changed","state":3,"errorCode":1})"}},
        EventCase{"UserMuteAudio",
                  [](H& h) { h.onUserMuteAudio(4294967295u, false); },
                  {R"({"name":"agora_user_mute_audio","uid":4294967295,"muted":false})"}},
        EventCase{"ConnectionLost",
                  [](H& h) { h.onConnectionLost(); },
                  {R"({"name":"agora_connection_lost"})"}},
        EventCase{"NoSpeakers",
                  [](H& h) { h.onAudioVolumeIndication(nullptr, 0, 0); },
                  {R"({"name":"agora_audio_volume_indication","speakers":[],"speakerNumber":0,)"
                   R"("totalVolume":0})"}},
        EventCase{"SpeakersInEngineOrder",
                  [](H& h) { h.onAudioVolumeIndication(kTwoSpeakers, 2, 200); },
                  {R"({"name":"agora_audio_volume_indication","speakers":[{"uid":4294967295,)"
                   R"("volume":255},{"uid":7,"volume":0}],"speakerNumber":2,"totalVolume":200})"}},
        // A count without entries is passed on, and nothing is read from the null array.
        EventCase{"CountWithoutEntries",
                  [](H& h) { h.onAudioVolumeIndication(nullptr, 3, 10); },
                  {R"({"name":"agora_audio_volume_indication","speakers":[],"speakerNumber":3,)"
                   R"("totalVolume":10})"}},
        EventCase{"UnreportedCallbacks",
                  [](H& h) {
                      // All three run in one row, so a text from any of them makes the list
                      // non-empty and fails it.
                      h.onRejoinChannelSuccess("room", 1, 2);
                      h.onConnectionInterrupted();
                      h.onAudioRouteChanged(1);
                  },
                  {}}),
    [](const ::testing::TestParamInfo<EventCase>& param) { return std::string(param.param.name); });

}  // namespace
