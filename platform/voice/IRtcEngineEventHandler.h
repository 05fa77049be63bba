#pragma once

namespace voice {

/// One entry of a volume indication.
struct AudioVolumeInfo {
    /// The speaker; 0 is the local user.
    unsigned int uid;
    /// Volume, 0 (silent) to 255.
    unsigned int volume;
};

/// Statistics of a channel session, reported when it ends.
struct RtcStats {
    /// Seconds spent in the channel.
    unsigned int duration;
    /// Users in the channel when it was left, the local user included.
    unsigned int userCount;
};

/// Receives the engine's events. Every callback runs on the engine's own worker thread, never
/// on the thread that called an engine operation, one at a time and in the order raised.
/// Pointer arguments are valid only during the call. Defaults do nothing.
class IRtcEngineEventHandler {
public:
    virtual ~IRtcEngineEventHandler() = default;

    /// An error occurred; `msg` may be null.
    virtual void onError(int /*err*/, const char* /*msg*/) {}
    /// The local user joined `channel` as `uid`, `elapsed` ms after `joinChannel`.
    virtual void onJoinChannelSuccess(const char* /*channel*/, unsigned int /*uid*/,
                                      int /*elapsed*/) {}
    /// The connection came back after a loss; `elapsed` ms since it was lost.
    virtual void onRejoinChannelSuccess(const char* /*channel*/, unsigned int /*uid*/,
                                        int /*elapsed*/) {}
    /// The local user left the channel.
    virtual void onLeaveChannel(const RtcStats& /*stats*/) {}
    /// A remote user joined, `elapsed` ms after the local join.
    virtual void onUserJoined(unsigned int /*uid*/, int /*elapsed*/) {}
    /// A remote user left or dropped (see OfflineReason).
    virtual void onUserOffline(unsigned int /*uid*/, int /*reason*/) {}
    /// The connection stalled; the engine tries to get it back.
    virtual void onConnectionInterrupted() {}
    /// The connection is lost; the engine keeps trying until the channel is left.
    virtual void onConnectionLost() {}
    /// Who is speaking: `speakerNumber` entries (`speakers` may be null when there are none)
    /// and the mixed volume, 0 to 255.
    virtual void onAudioVolumeIndication(const AudioVolumeInfo* /*speakers*/,
                                         unsigned int /*speakerNumber*/, int /*totalVolume*/) {}
    /// A remote user muted or unmuted their audio.
    virtual void onUserMuteAudio(unsigned int /*uid*/, bool /*muted*/) {}
    /// Audio mixing changed state (see MixingState and MixingError).
    virtual void onAudioMixingStateChanged(int /*state*/, int /*errorCode*/) {}
    /// The audio output moved (see AudioRoute).
    virtual void onAudioRouteChanged(int /*routing*/) {}
};

}  // namespace voice
