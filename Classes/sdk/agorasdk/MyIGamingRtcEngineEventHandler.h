#pragma once

#include "voice/IRtcEngineEventHandler.h"

namespace zelframe {

/// Turns the voice engine's callbacks into compact JSON event texts for the scripts' result
/// handler. Runs on the engine's thread; holds no state and only posts each text to the main
/// thread's queue. Rejoins, interruptions and audio-route changes are not reported.
class MyIGamingRtcEngineEventHandler : public voice::IRtcEngineEventHandler {
public:
    /// "agora_error" with "err" and, when given, "msg".
    void onError(int err, const char* msg) override;
    /// "agora_join_channel_success" with "channel", "uid", "elapsed", each only when set.
    void onJoinChannelSuccess(const char* channel, unsigned int uid, int elapsed) override;
    /// Not reported.
    void onRejoinChannelSuccess(const char* channel, unsigned int uid, int elapsed) override;
    /// "agora_leave_channel"; the statistics are not reported.
    void onLeaveChannel(const voice::RtcStats& stats) override;
    /// "agora_user_joined" with "uid" when not 0.
    void onUserJoined(unsigned int uid, int elapsed) override;
    /// "agora_user_offline" with "uid" and "reason".
    void onUserOffline(unsigned int uid, int reason) override;
    /// Not reported.
    void onConnectionInterrupted() override;
    /// "agora_connection_lost".
    void onConnectionLost() override;
    /// "agora_audio_volume_indication" with "speakers" (uid, volume), "speakerNumber",
    /// "totalVolume".
    void onAudioVolumeIndication(const voice::AudioVolumeInfo* speakers, unsigned int speakerNumber,
                                 int totalVolume) override;
    /// "agora_user_mute_audio" with "uid" and "muted".
    void onUserMuteAudio(unsigned int uid, bool muted) override;
    /// "agora_audior_mixing_changed" with "state" and "errorCode".
    void onAudioMixingStateChanged(int state, int errorCode) override;
    /// Not reported.
    void onAudioRouteChanged(int routing) override;
};

}  // namespace zelframe
