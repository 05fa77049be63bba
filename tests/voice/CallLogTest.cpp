// Tests of the simulated voice engine's call record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "voice/IRtcEngine.h"
#include "voice/RecordingHandler.h"
#include "voice/Simulation.h"

namespace {

using voice::Simulation;

// Every call is recorded with its arguments in order, refused ones included, in the format
// the bridge's tests compare against.
TEST(CallLog, RecordsEveryCallWithItsArguments) {
    Simulation::clearCallLog();
    zeltest::RecordingHandler handler;
    voice::IRtcEngine* engine = voice::createAgoraRtcEngine();
    voice::RtcEngineContext context;
    context.eventHandler = &handler;
    context.appId = "app-1";
    EXPECT_LT(engine->leaveChannel(), 0);
    engine->initialize(context);
    engine->setChannelProfile(2);
    engine->setParameters(R"({"che.audio.keep.audiosession":true})");
    engine->setAudioProfile(3, 3);
    engine->joinChannel(nullptr, "r\xC3\xA9union\n", nullptr, 4294967295u);
    engine->renewToken("t2");
    engine->enableAudio();
    engine->disableAudio();
    engine->muteLocalAudioStream(true);
    engine->muteAllRemoteAudioStreams(false);
    engine->muteRemoteAudioStream(9, true);
    engine->enableAudioVolumeIndication(200, 3, true);
    engine->adjustRecordingSignalVolume(150);
    engine->adjustPlaybackSignalVolume(401);
    engine->startAudioMixing("bgm/a.mp3", true, false, -1);
    engine->pauseAudioMixing();
    engine->resumeAudioMixing();
    engine->stopAudioMixing();
    engine->playEffect(3, "fx.wav", 2, 0.5, -0.25, 80, true);
    engine->stopEffect(3);
    engine->leaveChannel();
    engine->release();

    EXPECT_EQ(Simulation::callLog(),
              (std::vector<std::string>{
                  "createAgoraRtcEngine()",
                  "leaveChannel()",
                  "initialize(handler, \"app-1\", null, 4294967295)",
                  "setChannelProfile(2)",
                  R"(setParameters("{\"che.audio.keep.audiosession\":true}"))",
                  "setAudioProfile(3, 3)",
                  "joinChannel(null, \"r\xC3\xA9union\\n\", null, 4294967295)",
                  "renewToken(\"t2\")",
                  "enableAudio()",
                  "disableAudio()",
                  "muteLocalAudioStream(true)",
                  "muteAllRemoteAudioStreams(false)",
                  "muteRemoteAudioStream(9, true)",
                  "enableAudioVolumeIndication(200, 3, true)",
                  "adjustRecordingSignalVolume(150)",
                  "adjustPlaybackSignalVolume(401)",
                  "startAudioMixing(\"bgm/a.mp3\", true, false, -1)",
                  "pauseAudioMixing()",
                  "resumeAudioMixing()",
                  "stopAudioMixing()",
                  "playEffect(3, \"fx.wav\", 2, 0.5, -0.25, 80, true)",
                  "stopEffect(3)",
                  "leaveChannel()",
                  "release()",
              }));
}

// A game calls the voice engine for as long as it runs: the log keeps the latest calls, in
// order, and lets the oldest go, so it does not grow without end.
TEST(CallLog, KeepsOnlyTheLatestCalls) {
    Simulation::clearCallLog();
    voice::IRtcEngine* engine = voice::createAgoraRtcEngine();
    const int calls = 2500;
    for (int i = 0; i < calls; i++) {
        engine->adjustPlaybackSignalVolume(i);
    }
    engine->release();

    const std::vector<std::string> log = Simulation::callLog();
    ASSERT_EQ(log.size(), 1000u);
    EXPECT_EQ(log.front(), "adjustPlaybackSignalVolume(" + std::to_string(calls + 1 - 1000) + ")");
    EXPECT_EQ(log[log.size() - 2], "adjustPlaybackSignalVolume(" + std::to_string(calls - 1) + ")");
    EXPECT_EQ(log.back(), "release()");
}

}  // namespace
