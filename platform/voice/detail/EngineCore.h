#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "voice/IRtcEngineEventHandler.h"

namespace voice::detail {

/// State and worker thread of one simulated engine, shared by the engine and its controls.
/// One mutex guards all of it; callbacks run on the worker with the mutex released, so a
/// callback may call back into the engine. Engine-side methods get checked arguments and
/// return statuses; control-side methods return whether the injection was taken.
class EngineCore : public std::enable_shared_from_this<EngineCore> {
public:
    /// One call of the event handler.
    using Callback = std::function<void(IRtcEngineEventHandler&)>;

    EngineCore() = default;
    ~EngineCore();
    EngineCore(const EngineCore&) = delete;
    EngineCore& operator=(const EngineCore&) = delete;

    // Engine side.
    /// Keeps the handler and starts the worker.
    int initialize(IRtcEngineEventHandler* handler);
    /// Stops the worker and drops pending callbacks; see IRtcEngine::release.
    void release();
    /// Whether release has run.
    bool released() const;
    /// Status::Ok once initialised, Status::NotInitialized before.
    int ready() const;
    /// Refuses a profile change while joining or in a channel.
    int setChannelProfile();
    /// Starts joining; the join success is raised when the worker gets to it.
    int joinChannel(const std::string& channel, unsigned int uid);
    /// Leaves the current channel, if any.
    int leaveChannel();
    /// Needs a channel.
    int renewToken();
    /// Turns audio on or off.
    int setAudioEnabled(bool on);
    /// Stops or resumes receiving every remote user.
    int muteAllRemote(bool mute);
    /// Stops or resumes receiving one remote user.
    int muteRemote(unsigned int uid, bool mute);
    /// Sets the indication interval in ms (0 or less: off).
    int setVolumeIndication(int interval);
    /// Mixing state changes.
    int startMixing();
    int stopMixing();
    int pauseMixing();
    int resumeMixing();

    // Control side (see SimulationControl).
    bool addRemoteUser(unsigned int uid, int elapsed);
    bool removeRemoteUser(unsigned int uid, int reason);
    bool setRemoteSpeaking(unsigned int uid, unsigned int volume);
    bool setRemoteMuted(unsigned int uid, bool muted);
    bool raiseError(int err, const char* msg);
    bool interruptConnection();
    bool loseConnection();
    bool restoreConnection();
    bool changeAudioRoute(int routing);
    bool finishAudioMixing();
    bool tickVolumeIndication();
    bool post(Callback callback);
    bool waitIdle(std::chrono::milliseconds timeout) const;
    bool inChannel() const;
    std::string channelName() const;
    unsigned int localUid() const;
    std::vector<unsigned int> remoteUsers() const;
    int volumeIndicationInterval() const;

private:
    using Clock = std::chrono::steady_clock;
    /// Runs under the lock when its turn comes and yields the callback to deliver, or none.
    using Event = std::function<Callback()>;
    enum class Link { Idle, Joining, InChannel };
    struct RemoteUser {
        unsigned int uid;
        unsigned int volume;
        bool muted;
    };

    // All of these expect the lock to be held.
    bool live() const { return initialized && !isReleased; }
    void queue(Callback callback);
    void queueEvent(Event event);
    Callback volumeIndication() const;
    bool indicationsRunning() const;
    std::vector<RemoteUser>::iterator findRemote(unsigned int uid);

    void run();
    void deliver(std::unique_lock<std::mutex>& lock, const Callback& callback);

    mutable std::mutex mutex;
    std::condition_variable wake;
    mutable std::condition_variable idle;
    std::deque<Event> events;
    std::thread worker;
    std::thread::id workerId;
    IRtcEngineEventHandler* eventHandler = nullptr;
    bool initialized = false;
    bool isReleased = false;
    bool delivering = false;

    Link link = Link::Idle;
    bool connected = true;
    unsigned long long currentSession = 0;
    std::string currentChannel;
    unsigned int ownUid = 0;
    Clock::time_point joinCalledAt;
    Clock::time_point joinedAt;
    Clock::time_point lostAt;
    std::vector<RemoteUser> remotes;
    std::set<unsigned int> mutedByUs;
    bool allRemoteMuted = false;
    bool audioEnabled = true;
    int indicationInterval = 0;
    Clock::time_point nextIndication;
    int mixingState = 0;
};

}  // namespace voice::detail
