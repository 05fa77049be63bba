#pragma once

#include <memory>
#include <string>

#include "engine/core/RefCounted.h"

namespace voice {
class IRtcEngine;
}

namespace zelframe {

class MyIGamingRtcEngineEventHandler;

/// Voice chat: owns the voice engine and its event handler. Every operation runs on the main
/// thread; those that need the engine return 1 at once without one and the engine's status
/// otherwise (0 success, positive failure, negative not ready).
class AgoraManager : public engine::RefCounted {
public:
    /// The process's one instance, created on first use.
    static AgoraManager* getInstance();

    /// Keeps `appId` and runs init(); always true.
    bool setAppId(const std::string& id);
    /// Replaces any earlier engine with a new one set up for the kept app id; always true.
    /// Without an engine afterwards (the factory failed, or it refused the app id),
    /// isEnabled() tells.
    bool init();
    /// 0 when an engine exists, 1 when not.
    int isEnabled() const;

    /// Keeps the audio session, sets audio profile 3 with scenario 3, then joins `channel`.
    int joinChannel(const std::string& token, const std::string& channel, unsigned int uid);
    /// Leaves the channel; the engine stays.
    int leaveChannel();
    /// Replaces the token of the current channel.
    int renewToken(const std::string& token);
    /// Turns audio on or off.
    int setAudioEnable(bool on);
    /// Sends the local audio when on, mutes it when off.
    int setAudioSendEnable(bool on);
    /// Receives every remote user's audio when on, mutes them all when off.
    int setAudioRecvEnable(bool on);
    /// Mutes or unmutes one remote user.
    int muteRemoteAudioStream(unsigned int uid, bool mute);
    /// Volume indications every `interval` ms.
    int enableAudioVolumeIndication(int interval, int smooth, bool reportVad);
    /// Microphone level.
    int adjustRecordingSignalVolume(int volume);
    /// Playback level.
    int adjustPlaybackSignalVolume(int volume);
    /// Mixes a music file into the audio.
    int startAudioMixing(const std::string& filePath, bool loopback, bool replace, int cycle);
    /// Stops audio mixing.
    int stopAudioMixing();
    /// Pauses audio mixing.
    int pauseAudioMixing();
    /// Resumes audio mixing.
    int resumeAudioMixing();
    /// Plays a sound effect.
    int playEffect(int soundId, const std::string& filePath, int loopCount, double pitch,
                   double pan, int gain, bool publish);
    /// Stops a sound effect.
    int stopEffect(int soundId);

    /// Nothing to do: the engine delivers its events by itself.
    void poll() {}
    /// The app went to the background; the engine is left as it is.
    void pause() { paused = true; }
    /// The app came back; the engine is left as it is.
    void resume() { paused = false; }
    /// Does nothing; the engine lives as long as the process or the next init().
    void unInit() {}
    /// Whether the app is in the background (between pause() and resume()).
    bool isPaused() const { return paused; }

    /// Releases the engine and its handler once no callback can run any more; the bridge is
    /// then as before the first setAppId (for shutdown and tests).
    void releaseEngine();

private:
    AgoraManager();
    ~AgoraManager() override;

    voice::IRtcEngine* rtcEngine = nullptr;
    std::unique_ptr<MyIGamingRtcEngineEventHandler> eventHandler;
    std::string appId;
    bool paused = false;
};

}  // namespace zelframe
