// Tests of the simulated voice engine's answers and states.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "voice/IRtcEngine.h"
#include "voice/RecordingHandler.h"
#include "voice/Simulation.h"

namespace {

using voice::IRtcEngine;
using voice::Status;
using zeltest::EnginePtr;
using zeltest::RecordingHandler;

// Join and leave are answered on the engine's own thread, and a callback may call back into
// the engine (here: leaving from inside the join success) without deadlocking.
TEST(SimulatedEngine, JoinAndLeaveAnswerOnTheWorkerThread) {
    RecordingHandler handler;
    EnginePtr engine = zeltest::initialisedEngine(&handler);
    ASSERT_TRUE(engine);
    voice::SimulationControl control = voice::Simulation::controlFor(engine.get());
    std::atomic<int> leaveStatus{99};
    handler.onJoin = [&] { leaveStatus = engine->leaveChannel(); };

    ASSERT_EQ(engine->joinChannel("tok", "room", nullptr, 7), Status::Ok);
    ASSERT_TRUE(handler.waitFor("leave"));
    EXPECT_EQ(handler.texts(), (std::vector<std::string>{"join room 7", "leave users=1"}));
    EXPECT_GE(handler.lastElapsed(), 0);
    EXPECT_EQ(leaveStatus, Status::Ok);
    for (const zeltest::Seen& seen : handler.seen()) {
        EXPECT_NE(seen.thread, std::this_thread::get_id()) << seen.text;
    }

    // Uid 0 asks the engine to pick one; the join success reports the picked uid.
    handler.onJoin = nullptr;
    ASSERT_EQ(engine->joinChannel(nullptr, "room2", "info", 0), Status::Ok);
    ASSERT_TRUE(handler.waitFor("join room2"));
    const unsigned int assigned = control.localUid();
    EXPECT_NE(assigned, 0u);
    EXPECT_EQ(handler.texts("join room2"),
              std::vector<std::string>{"join room2 " + std::to_string(assigned)});
    EXPECT_TRUE(control.inChannel());
    EXPECT_EQ(engine->leaveChannel(), Status::Ok);
    EXPECT_EQ(engine->leaveChannel(), Status::Ok);  // nothing left to leave: no second callback
    ASSERT_TRUE(control.waitIdle());
    EXPECT_EQ(handler.texts("leave").size(), 2u);
}

// Leaving before the join went through cancels the join success.
TEST(SimulatedEngine, LeaveBeforeJoinSuccessCancelsIt) {
    RecordingHandler handler;
    // Queue a slow callback first so the join success is still pending when we leave.
    EnginePtr engine = zeltest::initialisedEngine(&handler);
    voice::SimulationControl control = voice::Simulation::controlFor(engine.get());
    std::atomic<bool> go{false};
    ASSERT_TRUE(control.post([&](voice::IRtcEngineEventHandler&) {
        while (!go) {
            std::this_thread::yield();
        }
    }));
    ASSERT_EQ(engine->joinChannel(nullptr, "room", nullptr, 5), Status::Ok);
    ASSERT_EQ(engine->leaveChannel(), Status::Ok);
    go = true;
    ASSERT_TRUE(control.waitIdle());
    EXPECT_EQ(handler.texts(), std::vector<std::string>{"leave users=1"});
    EXPECT_FALSE(control.inChannel());
}

// Every operation of an uninitialised engine answers "not ready" (negative); bad app ids and
// area codes are refused with a positive status and leave it uninitialised.
TEST(SimulatedEngine, UninitialisedEngineAnswersNotReady) {
    EnginePtr engine(voice::createAgoraRtcEngine());
    const std::vector<std::pair<const char*, std::function<int(IRtcEngine&)>>> calls = {
        {"setChannelProfile", [](IRtcEngine& e) { return e.setChannelProfile(2); }},
        {"setParameters", [](IRtcEngine& e) { return e.setParameters("{}"); }},
        {"setAudioProfile", [](IRtcEngine& e) { return e.setAudioProfile(3, 3); }},
        {"joinChannel", [](IRtcEngine& e) { return e.joinChannel("t", "c", nullptr, 1); }},
        {"leaveChannel", [](IRtcEngine& e) { return e.leaveChannel(); }},
        {"renewToken", [](IRtcEngine& e) { return e.renewToken("t"); }},
        {"enableAudio", [](IRtcEngine& e) { return e.enableAudio(); }},
        {"disableAudio", [](IRtcEngine& e) { return e.disableAudio(); }},
        {"muteLocalAudioStream", [](IRtcEngine& e) { return e.muteLocalAudioStream(true); }},
        {"muteAllRemoteAudioStreams",
         [](IRtcEngine& e) { return e.muteAllRemoteAudioStreams(true); }},
        {"muteRemoteAudioStream", [](IRtcEngine& e) { return e.muteRemoteAudioStream(1, true); }},
        {"enableAudioVolumeIndication",
         [](IRtcEngine& e) { return e.enableAudioVolumeIndication(200, 3, true); }},
        {"adjustRecordingSignalVolume",
         [](IRtcEngine& e) { return e.adjustRecordingSignalVolume(100); }},
        {"adjustPlaybackSignalVolume",
         [](IRtcEngine& e) { return e.adjustPlaybackSignalVolume(100); }},
        {"startAudioMixing",
         [](IRtcEngine& e) { return e.startAudioMixing("a.mp3", false, false, 1); }},
        {"stopAudioMixing", [](IRtcEngine& e) { return e.stopAudioMixing(); }},
        {"pauseAudioMixing", [](IRtcEngine& e) { return e.pauseAudioMixing(); }},
        {"resumeAudioMixing", [](IRtcEngine& e) { return e.resumeAudioMixing(); }},
        {"playEffect",
         [](IRtcEngine& e) { return e.playEffect(1, "b.wav", 0, 1.0, 0.0, 100, false); }},
        {"stopEffect", [](IRtcEngine& e) { return e.stopEffect(1); }},
    };
    auto checkAllNotReady = [&] {
        for (const auto& [name, call] : calls) {
            EXPECT_LT(call(*engine), 0) << name;
        }
    };
    checkAllNotReady();

    RecordingHandler handler;
    voice::RtcEngineContext context;
    context.eventHandler = &handler;
    for (const char* appId : {static_cast<const char*>(nullptr), ""}) {
        context.appId = appId;
        EXPECT_EQ(engine->initialize(context), Status::InvalidArgument);
    }
    context.appId = "app";
    context.areaCode = 0;
    EXPECT_EQ(engine->initialize(context), Status::InvalidArgument);
    checkAllNotReady();

    context.areaCode = voice::AreaCode::Global;
    EXPECT_EQ(engine->initialize(context), Status::Ok);
    EXPECT_EQ(engine->initialize(context), Status::Refused);
    EXPECT_EQ(engine->setChannelProfile(2), Status::Ok);
}

// Out-of-range or missing arguments and operations in the wrong state are refused with a
// positive status (or "not in channel"), and change nothing.
TEST(SimulatedEngine, RefusesBadArgumentsAndWrongStates) {
    RecordingHandler handler;
    EnginePtr engine = zeltest::initialisedEngine(&handler);
    ASSERT_TRUE(engine);
    const std::string longName(65, 'c');
    struct Case {
        const char* what;
        std::function<int(IRtcEngine&)> call;
        int status;
    };
    const std::vector<Case> cases = {
        {"null channel", [](IRtcEngine& e) { return e.joinChannel("t", nullptr, nullptr, 1); },
         Status::InvalidArgument},
        {"empty channel", [](IRtcEngine& e) { return e.joinChannel("t", "", nullptr, 1); },
         Status::InvalidArgument},
        {"65-byte channel",
         [&](IRtcEngine& e) { return e.joinChannel("t", longName.c_str(), nullptr, 1); },
         Status::InvalidArgument},
        {"renew outside a channel", [](IRtcEngine& e) { return e.renewToken("t"); },
         Status::NotInChannel},
        {"empty token", [](IRtcEngine& e) { return e.renewToken(""); }, Status::InvalidArgument},
        {"channel profile 3", [](IRtcEngine& e) { return e.setChannelProfile(3); },
         Status::InvalidArgument},
        {"audio profile 6", [](IRtcEngine& e) { return e.setAudioProfile(6, 3); },
         Status::InvalidArgument},
        {"scenario -1", [](IRtcEngine& e) { return e.setAudioProfile(3, -1); },
         Status::InvalidArgument},
        {"parameters not JSON", [](IRtcEngine& e) { return e.setParameters("{oops"); },
         Status::InvalidArgument},
        {"parameters not an object", [](IRtcEngine& e) { return e.setParameters("[1]"); },
         Status::InvalidArgument},
        {"interval 5 ms", [](IRtcEngine& e) { return e.enableAudioVolumeIndication(5, 3, true); },
         Status::InvalidArgument},
        {"smooth 11", [](IRtcEngine& e) { return e.enableAudioVolumeIndication(200, 11, true); },
         Status::InvalidArgument},
        {"recording volume 401", [](IRtcEngine& e) { return e.adjustRecordingSignalVolume(401); },
         Status::InvalidArgument},
        {"playback volume -1", [](IRtcEngine& e) { return e.adjustPlaybackSignalVolume(-1); },
         Status::InvalidArgument},
        {"mixing without file",
         [](IRtcEngine& e) { return e.startAudioMixing("", false, false, 1); },
         Status::InvalidArgument},
        {"mixing cycle 0",
         [](IRtcEngine& e) { return e.startAudioMixing("a.mp3", false, false, 0); },
         Status::InvalidArgument},
        {"mixing cycle -2",
         [](IRtcEngine& e) { return e.startAudioMixing("a.mp3", false, false, -2); },
         Status::InvalidArgument},
        {"pause with nothing mixing", [](IRtcEngine& e) { return e.pauseAudioMixing(); },
         Status::Refused},
        {"resume with nothing paused", [](IRtcEngine& e) { return e.resumeAudioMixing(); },
         Status::Refused},
        {"effect pitch 3",
         [](IRtcEngine& e) { return e.playEffect(1, "b.wav", 0, 3.0, 0.0, 100, false); },
         Status::InvalidArgument},
        {"effect pan -1.5",
         [](IRtcEngine& e) { return e.playEffect(1, "b.wav", 0, 1.0, -1.5, 100, false); },
         Status::InvalidArgument},
        {"effect gain 101",
         [](IRtcEngine& e) { return e.playEffect(1, "b.wav", 0, 1.0, 0.0, 101, false); },
         Status::InvalidArgument},
        {"effect without file",
         [](IRtcEngine& e) { return e.playEffect(1, nullptr, 0, 1.0, 0.0, 100, false); },
         Status::InvalidArgument},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(*engine), c.status) << c.what;
    }

    ASSERT_EQ(engine->joinChannel(nullptr, "room", nullptr, 3), Status::Ok);
    EXPECT_EQ(engine->joinChannel(nullptr, "other", nullptr, 3), Status::Refused);
    EXPECT_EQ(engine->setChannelProfile(1), Status::Refused);
    EXPECT_EQ(engine->renewToken("fresh"), Status::Ok);
    voice::SimulationControl control = voice::Simulation::controlFor(engine.get());
    ASSERT_TRUE(control.waitIdle());
    EXPECT_EQ(handler.texts(), std::vector<std::string>{"join room 3"});
}

// Mixing reports each state change it makes, and the end of the music when it comes.
TEST(SimulatedEngine, MixingReportsStateChanges) {
    RecordingHandler handler;
    EnginePtr engine = zeltest::initialisedEngine(&handler);
    ASSERT_TRUE(engine);
    voice::SimulationControl control = voice::Simulation::controlFor(engine.get());
    EXPECT_EQ(engine->startAudioMixing("music.mp3", false, true, -1), Status::Ok);
    EXPECT_EQ(engine->pauseAudioMixing(), Status::Ok);
    EXPECT_EQ(engine->pauseAudioMixing(), Status::Refused);
    EXPECT_EQ(engine->resumeAudioMixing(), Status::Ok);
    EXPECT_EQ(engine->stopAudioMixing(), Status::Ok);
    EXPECT_EQ(engine->stopAudioMixing(), Status::Ok);  // already stopped: no second callback
    EXPECT_FALSE(control.finishAudioMixing());
    EXPECT_EQ(engine->startAudioMixing("music.mp3", true, false, 2), Status::Ok);
    EXPECT_TRUE(control.finishAudioMixing());
    ASSERT_TRUE(control.waitIdle());
    using voice::MixingError;
    using voice::MixingState;
    auto mixing = [](int state, int error) {
        return "mixing " + std::to_string(state) + " " + std::to_string(error);
    };
    EXPECT_EQ(handler.texts(), (std::vector<std::string>{
                                   mixing(MixingState::Playing, MixingError::None),
                                   mixing(MixingState::Paused, MixingError::None),
                                   mixing(MixingState::Playing, MixingError::None),
                                   mixing(MixingState::Stopped, MixingError::None),
                                   mixing(MixingState::Playing, MixingError::None),
                                   mixing(MixingState::Stopped, MixingError::AllLoopsCompleted),
                               }));
}

}  // namespace
