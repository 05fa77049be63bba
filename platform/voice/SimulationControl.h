#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "voice/Codes.h"
#include "voice/IRtcEngineEventHandler.h"

namespace voice {

namespace detail {
class EngineCore;
}

/// Drives one simulated engine from outside: what remote peers and the network would do.
/// Each injection queues its callbacks behind those already queued, so the handler sees them in
/// the order injected, and answers false when the engine cannot take it (released, not
/// initialised, not joining or in a channel, unknown or duplicate uid). A default-constructed
/// control, or one whose engine was released, refuses everything. Callable from any thread.
class SimulationControl {
public:
    SimulationControl() = default;
    /// Controls the engine owning `core`.
    explicit SimulationControl(std::shared_ptr<detail::EngineCore> core);

    /// Whether the engine exists and has not been released.
    bool valid() const;

    /// A remote user joins the channel: onUserJoined(uid, elapsed). Uid 0 and the local uid
    /// are refused.
    bool addRemoteUser(unsigned int uid, int elapsed = 0);
    /// A remote user leaves: onUserOffline(uid, reason).
    bool removeRemoteUser(unsigned int uid, int reason = OfflineReason::Quit);
    /// A remote user speaks at `volume` (clamped to 255; 0 is silence) until told otherwise.
    /// No callback of its own: the user shows in the following volume indications.
    bool setRemoteSpeaking(unsigned int uid, unsigned int volume);
    /// A remote user mutes or unmutes: onUserMuteAudio(uid, muted). Muted users are not heard.
    bool setRemoteMuted(unsigned int uid, bool muted);
    /// The engine reports an error: onError(err, msg); a null `msg` is passed on as null.
    bool raiseError(int err, const char* msg = nullptr);
    /// The connection stalls: onConnectionInterrupted; volume indications pause.
    bool interruptConnection();
    /// The connection is lost: onConnectionLost; volume indications pause.
    bool loseConnection();
    /// The connection returns: onRejoinChannelSuccess(channel, uid, ms since it went);
    /// volume indications resume. Refused while connected.
    bool restoreConnection();
    /// The audio output moves: onAudioRouteChanged(routing).
    bool changeAudioRoute(int routing);
    /// Mixing reaches its end: onAudioMixingStateChanged(Stopped, AllLoopsCompleted).
    /// Refused unless mixing plays or is paused.
    bool finishAudioMixing();
    /// Queues one volume indication now, besides the periodic ones. Needs a channel and
    /// enabled indications.
    bool tickVolumeIndication();
    /// Runs `callback` with the event handler on the worker thread, in order with the rest
    /// (for callbacks with arguments the simulation would not produce itself).
    bool post(std::function<void(IRtcEngineEventHandler&)> callback);

    /// Waits until every queued callback has returned; false on timeout, on release, or when
    /// called from the worker thread itself.
    bool waitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    /// Whether the local user is in a channel (join success delivered, not left).
    bool inChannel() const;
    /// The channel joined or being joined; empty when none.
    std::string channelName() const;
    /// The local uid of the current channel (assigned when joined with 0); 0 when none.
    unsigned int localUid() const;
    /// Remote users in the channel, in joining order.
    std::vector<unsigned int> remoteUsers() const;
    /// The volume-indication interval in ms; 0 when off.
    int volumeIndicationInterval() const;

private:
    std::weak_ptr<detail::EngineCore> weakCore;
};

}  // namespace voice
