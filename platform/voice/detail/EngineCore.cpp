// State and worker thread of one simulated voice engine.
#include "voice/detail/EngineCore.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "voice/Codes.h"

namespace voice::detail {

namespace {

// Uids handed out for joins with uid 0; far above what tests and scripts pick by hand.
unsigned int assignUid() {
    // Shared by all engines, so it is atomic: an engine's own mutex would not protect it from
    // another engine. The first join with uid 0 gets 1000001, the next 1000002.
    static std::atomic<unsigned int> next{1000001};
    return next.fetch_add(1);
}

template <typename Duration>
int millisecondsIn(Duration duration) {
    // The cast drops fractions: 1.9 ms gives 1.
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

constexpr unsigned int kMaxVolume = 255;

}  // namespace

EngineCore::~EngineCore() {
    if (worker.joinable()) {
        // Only reached on the worker itself (it holds a reference while it runs).
        worker.detach();
    }
}

// --- engine side ---------------------------------------------------------------------------

int EngineCore::initialize(IRtcEngineEventHandler* handler) {
    std::lock_guard<std::mutex> lock(mutex);
    // Tested before initialized, which release leaves set, so a released engine answers Failed and
    // not Refused.
    if (isReleased) {
        return Status::Failed;
    }
    if (initialized) {
        return Status::Refused;
    }
    eventHandler = handler;
    initialized = true;
    // The worker keeps the core alive, so release from inside a callback cannot free it
    // under the worker's feet.
    worker = std::thread([self = shared_from_this()] { self->run(); });
    // Written under the mutex, which run() needs before it can deliver anything, so a callback
    // that calls waitIdle finds the id already set.
    workerId = worker.get_id();
    return Status::Ok;
}

// Works in two stages: the flag is set and the queue emptied under the mutex, then the thread is
// ended without it. Repeated calls return at the flag. Called from another thread, it returns only
// after a callback in progress has finished.
void EngineCore::release() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (isReleased) {
            return;
        }
        isReleased = true;
        events.clear();
        // Both conditions are signalled: the worker may be asleep on wake, and threads in waitIdle
        // must learn that their wait has failed.
        wake.notify_all();
        idle.notify_all();
    }
    if (!worker.joinable()) {
        return;
    }
    if (worker.get_id() == std::this_thread::get_id()) {
        worker.detach();  // released from a callback: the worker stops once it returns
    } else {
        // Joined with the mutex free, because the worker must take it again to leave deliver() and
        // run(); holding it here would deadlock.
        worker.join();
    }
}

bool EngineCore::released() const {
    std::lock_guard<std::mutex> lock(mutex);
    return isReleased;
}

int EngineCore::ready() const {
    std::lock_guard<std::mutex> lock(mutex);
    return initialized ? Status::Ok : Status::NotInitialized;
}

int EngineCore::setChannelProfile() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!initialized) {
        return Status::NotInitialized;
    }
    return link == Link::Idle ? Status::Ok : Status::Refused;
}

// Changes the state to Joining at once and leaves the step to InChannel to a queued event. Remote
// users may be added in between; their callbacks queue behind that event, so the handler hears of
// the join first.
int EngineCore::joinChannel(const std::string& channel, unsigned int uid) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!initialized) {
        return Status::NotInitialized;
    }
    if (link != Link::Idle) {
        return Status::Refused;
    }
    // The number ties the queued event to this join. If join, leave and join run before the worker
    // does, the sessions are 1, 2 and 3: the first event finds 3 instead of 1 and yields nothing,
    // while the last one matches.
    const unsigned long long session = ++currentSession;
    link = Link::Joining;
    connected = true;
    currentChannel = channel;
    ownUid = uid != 0 ? uid : assignUid();
    joinCalledAt = Clock::now();
    remotes.clear();
    queueEvent([this, session]() -> Callback {
        if (currentSession != session || link != Link::Joining) {
            return {};  // left before the join went through
        }
        link = Link::InChannel;
        joinedAt = Clock::now();
        // The first periodic indication comes one full interval after the join, not at a deadline
        // left from earlier.
        nextIndication = joinedAt + std::chrono::milliseconds(indicationInterval);
        const int elapsed = millisecondsIn(joinedAt - joinCalledAt);
        // Name and uid are copied because the callback runs with the mutex released, when a leave
        // may already have cleared them.
        return [name = currentChannel, uid = ownUid, elapsed](IRtcEngineEventHandler& handler) {
            handler.onJoinChannelSuccess(name.c_str(), uid, elapsed);
        };
    });
    return Status::Ok;
}

int EngineCore::leaveChannel() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!initialized) {
        return Status::NotInitialized;
    }
    if (link == Link::Idle) {
        return Status::Ok;
    }
    // The statistics are taken before the state is reset. With two remote users userCount is 3,
    // counting the local one; duration is in whole seconds and stays 0 if the join never went
    // through.
    RtcStats stats{};
    if (link == Link::InChannel) {
        stats.duration = static_cast<unsigned int>(
            std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - joinedAt).count());
    }
    stats.userCount = static_cast<unsigned int>(remotes.size() + 1);
    // Makes a join event still in the queue stale. Other callbacks already queued are kept and
    // arrive before onLeaveChannel.
    ++currentSession;
    link = Link::Idle;
    connected = true;
    currentChannel.clear();
    ownUid = 0;
    remotes.clear();
    queue([stats](IRtcEngineEventHandler& handler) { handler.onLeaveChannel(stats); });
    return Status::Ok;
}

int EngineCore::renewToken() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!initialized) {
        return Status::NotInitialized;
    }
    return link == Link::Idle ? Status::NotInChannel : Status::Ok;
}

int EngineCore::setAudioEnabled(bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!initialized) {
        return Status::NotInitialized;
    }
    audioEnabled = on;
    return Status::Ok;
}

int EngineCore::muteAllRemote(bool mute) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!initialized) {
        return Status::NotInitialized;
    }
    allRemoteMuted = mute;
    return Status::Ok;
}

int EngineCore::muteRemote(unsigned int uid, bool mute) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!initialized) {
        return Status::NotInitialized;
    }
    // The set is independent of the user list: a uid can be muted before it joins, and stays muted
    // when it leaves or the channel changes.
    if (mute) {
        mutedByUs.insert(uid);
    } else {
        mutedByUs.erase(uid);
    }
    return Status::Ok;
}

int EngineCore::setVolumeIndication(int interval) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!initialized) {
        return Status::NotInitialized;
    }
    indicationInterval = std::max(interval, 0);
    nextIndication = Clock::now() + std::chrono::milliseconds(indicationInterval);
    // The worker may be asleep until the old deadline, or without one; waking it makes it work out
    // its wait again.
    wake.notify_all();
    return Status::Ok;
}

int EngineCore::startMixing() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!initialized) {
        return Status::NotInitialized;
    }
    mixingState = MixingState::Playing;  // a new start replaces whatever played
    queue([](IRtcEngineEventHandler& handler) {
        handler.onAudioMixingStateChanged(MixingState::Playing, MixingError::None);
    });
    return Status::Ok;
}

int EngineCore::stopMixing() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!initialized) {
        return Status::NotInitialized;
    }
    // Stopping when nothing plays or is paused still answers Ok but raises no callback.
    if (mixingState == MixingState::Playing || mixingState == MixingState::Paused) {
        mixingState = MixingState::Stopped;
        queue([](IRtcEngineEventHandler& handler) {
            handler.onAudioMixingStateChanged(MixingState::Stopped, MixingError::None);
        });
    }
    return Status::Ok;
}

int EngineCore::pauseMixing() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!initialized) {
        return Status::NotInitialized;
    }
    if (mixingState != MixingState::Playing) {
        return Status::Refused;
    }
    mixingState = MixingState::Paused;
    queue([](IRtcEngineEventHandler& handler) {
        handler.onAudioMixingStateChanged(MixingState::Paused, MixingError::None);
    });
    return Status::Ok;
}

int EngineCore::resumeMixing() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!initialized) {
        return Status::NotInitialized;
    }
    if (mixingState != MixingState::Paused) {
        return Status::Refused;
    }
    mixingState = MixingState::Playing;
    queue([](IRtcEngineEventHandler& handler) {
        handler.onAudioMixingStateChanged(MixingState::Playing, MixingError::None);
    });
    return Status::Ok;
}

// --- control side --------------------------------------------------------------------------

bool EngineCore::addRemoteUser(unsigned int uid, int elapsed) {
    std::lock_guard<std::mutex> lock(mutex);
    // Joining counts as well as InChannel. The duplicate check keeps uids unique in remotes, which
    // findRemote relies on when it returns the first match.
    if (!live() || link == Link::Idle || uid == 0 || uid == ownUid ||
        findRemote(uid) != remotes.end()) {
        return false;
    }
    remotes.push_back(RemoteUser{uid, 0, false});
    queue([uid, elapsed](IRtcEngineEventHandler& handler) { handler.onUserJoined(uid, elapsed); });
    return true;
}

bool EngineCore::removeRemoteUser(unsigned int uid, int reason) {
    std::lock_guard<std::mutex> lock(mutex);
    auto remote = findRemote(uid);
    if (!live() || remote == remotes.end()) {
        return false;
    }
    // The list changes now and the callback comes later, so remoteUsers() can already lack a user
    // whose onUserOffline is still queued.
    remotes.erase(remote);
    queue([uid, reason](IRtcEngineEventHandler& handler) { handler.onUserOffline(uid, reason); });
    return true;
}

bool EngineCore::setRemoteSpeaking(unsigned int uid, unsigned int volume) {
    std::lock_guard<std::mutex> lock(mutex);
    auto remote = findRemote(uid);
    if (!live() || remote == remotes.end()) {
        return false;
    }
    // A volume of 300 is stored as 255. Nothing is queued; the value is read when the next
    // indication is built.
    remote->volume = std::min(volume, kMaxVolume);
    return true;
}

bool EngineCore::setRemoteMuted(unsigned int uid, bool muted) {
    std::lock_guard<std::mutex> lock(mutex);
    auto remote = findRemote(uid);
    if (!live() || remote == remotes.end()) {
        return false;
    }
    remote->muted = muted;
    queue([uid, muted](IRtcEngineEventHandler& handler) { handler.onUserMuteAudio(uid, muted); });
    return true;
}

bool EngineCore::raiseError(int err, const char* msg) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!live()) {
        return false;
    }
    // The text is copied because the caller's buffer may be gone when the worker runs. The
    // optional keeps a null message distinct from an empty one.
    std::optional<std::string> text;
    if (msg != nullptr) {
        text = msg;
    }
    queue([err, text](IRtcEngineEventHandler& handler) {
        handler.onError(err, text ? text->c_str() : nullptr);
    });
    return true;
}

bool EngineCore::interruptConnection() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!live() || link == Link::Idle || !connected) {
        return false;
    }
    connected = false;
    lostAt = Clock::now();
    queue([](IRtcEngineEventHandler& handler) { handler.onConnectionInterrupted(); });
    return true;
}

bool EngineCore::loseConnection() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!live() || link == Link::Idle) {
        return false;
    }
    // A loss after an interruption keeps the first time. Interrupted at 0 s, lost at 10 s and
    // restored at 12 s, the rejoin reports 12000 ms. Repeated losses are accepted, each with its
    // own callback.
    if (connected) {
        connected = false;
        lostAt = Clock::now();
    }
    queue([](IRtcEngineEventHandler& handler) { handler.onConnectionLost(); });
    return true;
}

bool EngineCore::restoreConnection() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!live() || link == Link::Idle || connected) {
        return false;
    }
    connected = true;
    const auto now = Clock::now();
    // The old deadline may have passed during the outage; without a new one an indication would
    // fire at once.
    nextIndication = now + std::chrono::milliseconds(indicationInterval);
    queue([name = currentChannel, uid = ownUid,
           elapsed = millisecondsIn(now - lostAt)](IRtcEngineEventHandler& handler) {
        handler.onRejoinChannelSuccess(name.c_str(), uid, elapsed);
    });
    return true;
}

bool EngineCore::changeAudioRoute(int routing) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!live()) {
        return false;
    }
    queue([routing](IRtcEngineEventHandler& handler) { handler.onAudioRouteChanged(routing); });
    return true;
}

bool EngineCore::finishAudioMixing() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!live() || (mixingState != MixingState::Playing && mixingState != MixingState::Paused)) {
        return false;
    }
    mixingState = MixingState::Stopped;
    queue([](IRtcEngineEventHandler& handler) {
        handler.onAudioMixingStateChanged(MixingState::Stopped, MixingError::AllLoopsCompleted);
    });
    return true;
}

bool EngineCore::tickVolumeIndication() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!live() || link == Link::Idle || indicationInterval <= 0) {
        return false;
    }
    // The volumes are captured now, so changes made before the worker delivers this indication do
    // not show in it. Unlike the periodic ones, it is also taken while joining or disconnected.
    queue(volumeIndication());
    return true;
}

bool EngineCore::post(Callback callback) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!live() || !callback) {
        return false;
    }
    queue(std::move(callback));
    return true;
}

bool EngineCore::waitIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex);
    // On the worker the wait could not succeed, since delivering stays true until the very
    // callback that is waiting returns.
    if (isReleased || std::this_thread::get_id() == workerId) {
        return false;
    }
    // An empty queue is not enough: the last callback leaves the queue before it runs, and
    // delivering covers that time.
    const bool settled = idle.wait_for(
        lock, timeout, [this] { return isReleased || (events.empty() && !delivering); });
    // The wait also ends on release, which must not be reported as idle.
    return settled && !isReleased;
}

bool EngineCore::inChannel() const {
    std::lock_guard<std::mutex> lock(mutex);
    return link == Link::InChannel;
}

std::string EngineCore::channelName() const {
    std::lock_guard<std::mutex> lock(mutex);
    return currentChannel;
}

unsigned int EngineCore::localUid() const {
    std::lock_guard<std::mutex> lock(mutex);
    return ownUid;
}

std::vector<unsigned int> EngineCore::remoteUsers() const {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<unsigned int> uids;
    for (const RemoteUser& remote : remotes) {
        uids.push_back(remote.uid);
    }
    return uids;
}

int EngineCore::volumeIndicationInterval() const {
    std::lock_guard<std::mutex> lock(mutex);
    return indicationInterval;
}

// --- worker --------------------------------------------------------------------------------

void EngineCore::queue(Callback callback) {
    // Wraps a callback that needs no check at its turn as an event that simply yields it.
    queueEvent([callback = std::move(callback)]() { return callback; });
}

void EngineCore::queueEvent(Event event) {
    events.push_back(std::move(event));
    wake.notify_all();
}

// Takes a snapshot of who is audible now. A user is left out when silent, muted at their end, or
// muted by us singly or with everyone; with audio off nobody is listed.
EngineCore::Callback EngineCore::volumeIndication() const {
    std::vector<AudioVolumeInfo> speakers;
    unsigned int total = 0;
    if (audioEnabled && !allRemoteMuted) {
        for (const RemoteUser& remote : remotes) {
            if (remote.volume > 0 && !remote.muted && mutedByUs.count(remote.uid) == 0) {
                speakers.push_back(AudioVolumeInfo{remote.uid, remote.volume});
                total += remote.volume;
            }
        }
    }
    // The sum is capped like a single volume: speakers at 200 and 100 give 255, not 300. With no
    // speakers the handler gets a null pointer, count 0 and total 0.
    const int totalVolume = static_cast<int>(std::min(total, kMaxVolume));
    return [speakers = std::move(speakers), totalVolume](IRtcEngineEventHandler& handler) {
        handler.onAudioVolumeIndication(speakers.empty() ? nullptr : speakers.data(),
                                        static_cast<unsigned int>(speakers.size()), totalVolume);
    };
}

bool EngineCore::indicationsRunning() const {
    return link == Link::InChannel && connected && indicationInterval > 0;
}

std::vector<EngineCore::RemoteUser>::iterator EngineCore::findRemote(unsigned int uid) {
    return std::find_if(remotes.begin(), remotes.end(),
                        [uid](const RemoteUser& remote) { return remote.uid == uid; });
}

// The worker loop holds the mutex except while sleeping or inside a handler call. Each pass does
// one thing and starts over, so release and new events are noticed between steps. Queued events go
// before a periodic indication that is due.
void EngineCore::run() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!isReleased) {
        if (!events.empty()) {
            // Taken out of the queue before it runs, because delivery frees the mutex and other
            // threads may then add to the queue or clear it.
            Event event = std::move(events.front());
            events.pop_front();
            if (Callback callback = event()) {
                deliver(lock, callback);
            }
            continue;
        }
        if (indicationsRunning() && Clock::now() >= nextIndication) {
            deliver(lock, volumeIndication());
            // Counted from the end of the callback, so indications are never closer together
            // than the interval however slow the handler is.
            nextIndication = Clock::now() + std::chrono::milliseconds(indicationInterval);
            continue;
        }
        // Reached only with an empty queue and no delivery under way, which is what waitIdle waits
        // for.
        idle.notify_all();
        // With indications running the sleep ends at the next deadline, otherwise only at a
        // signal. An early or spurious wake does no harm, as the loop tests everything again.
        if (indicationsRunning()) {
            wake.wait_until(lock, nextIndication);
        } else {
            wake.wait(lock);
        }
    }
    idle.notify_all();
}

// Expects the lock held and returns with it held again. In between it is free, so the handler can
// call engine methods that take the same mutex; callers must therefore not rely on state read
// before the call. Without a handler the callback is dropped.
void EngineCore::deliver(std::unique_lock<std::mutex>& lock, const Callback& callback) {
    IRtcEngineEventHandler* handler = eventHandler;
    if (handler == nullptr) {
        return;
    }
    // Set before unlocking, so no thread in waitIdle can see an empty queue and miss the callback
    // about to run.
    delivering = true;
    lock.unlock();
    callback(*handler);
    lock.lock();
    delivering = false;
}

}  // namespace voice::detail
