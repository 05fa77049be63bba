/*
 * Gives callers of the IRtcEngine interface an engine whose one piece of state is a shared pointer
 * to an EngineCore. A call passes through the engine into that core, and controls that hold the
 * same core see its effect. The engine lives on the heap and ends through release(), after which
 * the pointer is dead, though the core may live on.
 */
#pragma once

#include <memory>

#include "voice/IRtcEngine.h"
#include "voice/detail/EngineCore.h"

namespace voice::detail {

/// The engine createAgoraRtcEngine hands out: records each call, checks its arguments and
/// leaves the state and the callbacks to its core.
class SimulatedEngine final : public IRtcEngine {
public:
    /// An engine over `core`.
    explicit SimulatedEngine(std::shared_ptr<EngineCore> core);
    /// The shared state, for controls.
    const std::shared_ptr<EngineCore>& core() const { return engineCore; }

    int initialize(const RtcEngineContext& context) override;
    void release() override;
    int setChannelProfile(int profile) override;
    int setParameters(const char* parameters) override;
    int setAudioProfile(int profile, int scenario) override;
    int joinChannel(const char* token, const char* channelName, const char* info,
                    unsigned int uid) override;
    int leaveChannel() override;
    int renewToken(const char* token) override;
    int enableAudio() override;
    int disableAudio() override;
    int muteLocalAudioStream(bool mute) override;
    int muteAllRemoteAudioStreams(bool mute) override;
    int muteRemoteAudioStream(unsigned int uid, bool mute) override;
    int enableAudioVolumeIndication(int interval, int smooth, bool reportVad) override;
    int adjustRecordingSignalVolume(int volume) override;
    int adjustPlaybackSignalVolume(int volume) override;
    int startAudioMixing(const char* filePath, bool loopback, bool replace, int cycle) override;
    int stopAudioMixing() override;
    int pauseAudioMixing() override;
    int resumeAudioMixing() override;
    int playEffect(int soundId, const char* filePath, int loopCount, double pitch, double pan,
                   int gain, bool publish) override;
    int stopEffect(int soundId) override;

private:
    // Private, so the type cannot be created on the stack or deleted through its own pointer from
    // outside; release() does the deleting.
    ~SimulatedEngine() override = default;

    // Shared, since the core is registered separately and may outlast the engine.
    std::shared_ptr<EngineCore> engineCore;
};

}  // namespace voice::detail
