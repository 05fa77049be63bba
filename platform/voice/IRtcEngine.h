#pragma once

#include "voice/Codes.h"
#include "voice/IRtcEngineEventHandler.h"

namespace voice {

/// The initialisation record of `IRtcEngine::initialize`.
struct RtcEngineContext {
    /// Receives every callback; may be null (events are then dropped). Must outlive the engine
    /// until `release` has returned.
    IRtcEngineEventHandler* eventHandler = nullptr;
    /// The application's id; null or empty is refused.
    const char* appId = nullptr;
    /// The platform's application context; not used by the simulation.
    void* context = nullptr;
    /// Areas the engine may connect to; 0 is refused.
    unsigned int areaCode = AreaCode::Global;
};

/// A voice engine. Operations may be called from any thread and return a status (see Status):
/// 0 success, positive errors, negative "not ready". Texts are UTF-8. Readiness is checked
/// before arguments, so an uninitialised engine answers Status::NotInitialized to everything
/// but `initialize` and `release`.
class IRtcEngine {
public:
    /// Starts the engine's worker thread and keeps the event handler.
    virtual int initialize(const RtcEngineContext& context) = 0;
    /// Stops the worker (joining it) and frees the engine. Once it returns no callback runs any
    /// more and none is pending, so the event handler may be freed. Called from inside a
    /// callback it only stops later callbacks, without waiting for the current one.
    virtual void release() = 0;

    /// Sets the channel profile (see ChannelProfile); refused while joining or in a channel.
    virtual int setChannelProfile(int profile) = 0;
    /// Applies parameters given as a JSON object text.
    virtual int setParameters(const char* parameters) = 0;
    /// Sets the audio profile and scenario, each AudioProfile::Min to Max.
    virtual int setAudioProfile(int profile, int scenario) = 0;

    /// Joins `channelName` (1 to 64 bytes) as `uid` (0: the engine assigns one); `token` and
    /// `info` may be null. Success is reported by onJoinChannelSuccess.
    virtual int joinChannel(const char* token, const char* channelName, const char* info,
                            unsigned int uid) = 0;
    /// Leaves the channel (reported by onLeaveChannel); 0 without a callback when not in one.
    virtual int leaveChannel() = 0;
    /// Replaces the token of the current channel; Status::NotInChannel outside one.
    virtual int renewToken(const char* token) = 0;

    /// Turns audio on (the default).
    virtual int enableAudio() = 0;
    /// Turns audio off; volume indications then list nobody.
    virtual int disableAudio() = 0;
    /// Stops (true) or resumes sending the local audio.
    virtual int muteLocalAudioStream(bool mute) = 0;
    /// Stops (true) or resumes receiving every remote user's audio.
    virtual int muteAllRemoteAudioStreams(bool mute) = 0;
    /// Stops (true) or resumes receiving one remote user's audio.
    virtual int muteRemoteAudioStream(unsigned int uid, bool mute) = 0;
    /// Reports speakers every `interval` ms while in a channel (0 or less: off; 1 to 9 are
    /// refused); `smooth` 0 to 10; `reportVad` is recorded only.
    virtual int enableAudioVolumeIndication(int interval, int smooth, bool reportVad) = 0;
    /// Microphone level, 0 to 400 (100 leaves it unchanged).
    virtual int adjustRecordingSignalVolume(int volume) = 0;
    /// Playback level, 0 to 400 (100 leaves it unchanged).
    virtual int adjustPlaybackSignalVolume(int volume) = 0;

    /// Mixes a music file into the audio; `cycle` is a play count or -1 for ever (0 and below -1
    /// are refused). Reported by onAudioMixingStateChanged. The simulation opens no file.
    virtual int startAudioMixing(const char* filePath, bool loopback, bool replace, int cycle) = 0;
    /// Stops mixing; 0 without a callback when nothing mixes.
    virtual int stopAudioMixing() = 0;
    /// Pauses mixing; Status::Refused unless it plays.
    virtual int pauseAudioMixing() = 0;
    /// Resumes paused mixing; Status::Refused unless it is paused.
    virtual int resumeAudioMixing() = 0;

    /// Plays a sound effect: `loopCount` -1 (for ever) or more, `pitch` 0.5 to 2.0, `pan` -1.0
    /// to 1.0, `gain` 0 to 100.
    virtual int playEffect(int soundId, const char* filePath, int loopCount, double pitch,
                           double pan, int gain, bool publish) = 0;
    /// Stops a sound effect; unknown ids are ignored.
    virtual int stopEffect(int soundId) = 0;

protected:
    virtual ~IRtcEngine() = default;
};

/// Creates an uninitialised engine, to be freed with `release`. Throws std::runtime_error when
/// the engine cannot be created (see Simulation::failNextCreate).
IRtcEngine* createAgoraRtcEngine();

}  // namespace voice
