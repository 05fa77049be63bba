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
    static std::atomic<unsigned int> next{1000001};
    return next.fetch_add(1);
}

template <typename Duration>
int millisecondsIn(Duration duration) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

constexpr unsigned int kMaxVolume = 255;

}  // namespace

EngineCore::~EngineCore() {
    if (worker_.joinable()) {
        // Only reached on the worker itself (it holds a reference while it runs).
        worker_.detach();
    }
}

// --- engine side ---------------------------------------------------------------------------

int EngineCore::initialize(IRtcEngineEventHandler* handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (released_) {
        return Status::Failed;
    }
    if (initialized_) {
        return Status::Refused;
    }
    handler_ = handler;
    initialized_ = true;
    // The worker keeps the core alive, so release from inside a callback cannot free it
    // under the worker's feet.
    worker_ = std::thread([self = shared_from_this()] { self->run(); });
    workerId_ = worker_.get_id();
    return Status::Ok;
}

void EngineCore::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (released_) {
            return;
        }
        released_ = true;
        events_.clear();
        wake_.notify_all();
        idle_.notify_all();
    }
    if (!worker_.joinable()) {
        return;
    }
    if (worker_.get_id() == std::this_thread::get_id()) {
        worker_.detach();  // released from a callback: the worker stops once it returns
    } else {
        worker_.join();
    }
}

bool EngineCore::released() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return released_;
}

int EngineCore::ready() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return initialized_ ? Status::Ok : Status::NotInitialized;
}

int EngineCore::setChannelProfile() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_) {
        return Status::NotInitialized;
    }
    return link_ == Link::Idle ? Status::Ok : Status::Refused;
}

int EngineCore::joinChannel(const std::string& channel, unsigned int uid) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_) {
        return Status::NotInitialized;
    }
    if (link_ != Link::Idle) {
        return Status::Refused;
    }
    const unsigned long long session = ++session_;
    link_ = Link::Joining;
    connected_ = true;
    channel_ = channel;
    localUid_ = uid != 0 ? uid : assignUid();
    joinCalledAt_ = Clock::now();
    remotes_.clear();
    queueEvent([this, session]() -> Callback {
        if (session_ != session || link_ != Link::Joining) {
            return {};  // left before the join went through
        }
        link_ = Link::InChannel;
        joinedAt_ = Clock::now();
        nextIndication_ = joinedAt_ + std::chrono::milliseconds(indicationInterval_);
        const int elapsed = millisecondsIn(joinedAt_ - joinCalledAt_);
        return [name = channel_, uid = localUid_, elapsed](IRtcEngineEventHandler& handler) {
            handler.onJoinChannelSuccess(name.c_str(), uid, elapsed);
        };
    });
    return Status::Ok;
}

int EngineCore::leaveChannel() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_) {
        return Status::NotInitialized;
    }
    if (link_ == Link::Idle) {
        return Status::Ok;
    }
    RtcStats stats{};
    if (link_ == Link::InChannel) {
        stats.duration = static_cast<unsigned int>(
            std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - joinedAt_).count());
    }
    stats.userCount = static_cast<unsigned int>(remotes_.size() + 1);
    ++session_;
    link_ = Link::Idle;
    connected_ = true;
    channel_.clear();
    localUid_ = 0;
    remotes_.clear();
    queue([stats](IRtcEngineEventHandler& handler) { handler.onLeaveChannel(stats); });
    return Status::Ok;
}

int EngineCore::renewToken() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_) {
        return Status::NotInitialized;
    }
    return link_ == Link::Idle ? Status::NotInChannel : Status::Ok;
}

int EngineCore::setAudioEnabled(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_) {
        return Status::NotInitialized;
    }
    audioEnabled_ = on;
    return Status::Ok;
}

int EngineCore::muteAllRemote(bool mute) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_) {
        return Status::NotInitialized;
    }
    allRemoteMuted_ = mute;
    return Status::Ok;
}

int EngineCore::muteRemote(unsigned int uid, bool mute) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_) {
        return Status::NotInitialized;
    }
    if (mute) {
        mutedByUs_.insert(uid);
    } else {
        mutedByUs_.erase(uid);
    }
    return Status::Ok;
}

int EngineCore::setVolumeIndication(int interval) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_) {
        return Status::NotInitialized;
    }
    indicationInterval_ = std::max(interval, 0);
    nextIndication_ = Clock::now() + std::chrono::milliseconds(indicationInterval_);
    wake_.notify_all();
    return Status::Ok;
}

int EngineCore::startMixing() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_) {
        return Status::NotInitialized;
    }
    mixingState_ = MixingState::Playing;  // a new start replaces whatever played
    queue([](IRtcEngineEventHandler& handler) {
        handler.onAudioMixingStateChanged(MixingState::Playing, MixingError::None);
    });
    return Status::Ok;
}

int EngineCore::stopMixing() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_) {
        return Status::NotInitialized;
    }
    if (mixingState_ == MixingState::Playing || mixingState_ == MixingState::Paused) {
        mixingState_ = MixingState::Stopped;
        queue([](IRtcEngineEventHandler& handler) {
            handler.onAudioMixingStateChanged(MixingState::Stopped, MixingError::None);
        });
    }
    return Status::Ok;
}

int EngineCore::pauseMixing() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_) {
        return Status::NotInitialized;
    }
    if (mixingState_ != MixingState::Playing) {
        return Status::Refused;
    }
    mixingState_ = MixingState::Paused;
    queue([](IRtcEngineEventHandler& handler) {
        handler.onAudioMixingStateChanged(MixingState::Paused, MixingError::None);
    });
    return Status::Ok;
}

int EngineCore::resumeMixing() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_) {
        return Status::NotInitialized;
    }
    if (mixingState_ != MixingState::Paused) {
        return Status::Refused;
    }
    mixingState_ = MixingState::Playing;
    queue([](IRtcEngineEventHandler& handler) {
        handler.onAudioMixingStateChanged(MixingState::Playing, MixingError::None);
    });
    return Status::Ok;
}

// --- control side --------------------------------------------------------------------------

bool EngineCore::addRemoteUser(unsigned int uid, int elapsed) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!live() || link_ == Link::Idle || uid == 0 || uid == localUid_ ||
        findRemote(uid) != remotes_.end()) {
        return false;
    }
    remotes_.push_back(RemoteUser{uid, 0, false});
    queue([uid, elapsed](IRtcEngineEventHandler& handler) { handler.onUserJoined(uid, elapsed); });
    return true;
}

bool EngineCore::removeRemoteUser(unsigned int uid, int reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto remote = findRemote(uid);
    if (!live() || remote == remotes_.end()) {
        return false;
    }
    remotes_.erase(remote);
    queue([uid, reason](IRtcEngineEventHandler& handler) { handler.onUserOffline(uid, reason); });
    return true;
}

bool EngineCore::setRemoteSpeaking(unsigned int uid, unsigned int volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto remote = findRemote(uid);
    if (!live() || remote == remotes_.end()) {
        return false;
    }
    remote->volume = std::min(volume, kMaxVolume);
    return true;
}

bool EngineCore::setRemoteMuted(unsigned int uid, bool muted) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto remote = findRemote(uid);
    if (!live() || remote == remotes_.end()) {
        return false;
    }
    remote->muted = muted;
    queue([uid, muted](IRtcEngineEventHandler& handler) { handler.onUserMuteAudio(uid, muted); });
    return true;
}

bool EngineCore::raiseError(int err, const char* msg) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!live()) {
        return false;
    }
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
    std::lock_guard<std::mutex> lock(mutex_);
    if (!live() || link_ == Link::Idle || !connected_) {
        return false;
    }
    connected_ = false;
    lostAt_ = Clock::now();
    queue([](IRtcEngineEventHandler& handler) { handler.onConnectionInterrupted(); });
    return true;
}

bool EngineCore::loseConnection() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!live() || link_ == Link::Idle) {
        return false;
    }
    if (connected_) {
        connected_ = false;
        lostAt_ = Clock::now();
    }
    queue([](IRtcEngineEventHandler& handler) { handler.onConnectionLost(); });
    return true;
}

bool EngineCore::restoreConnection() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!live() || link_ == Link::Idle || connected_) {
        return false;
    }
    connected_ = true;
    const auto now = Clock::now();
    nextIndication_ = now + std::chrono::milliseconds(indicationInterval_);
    queue([name = channel_, uid = localUid_,
           elapsed = millisecondsIn(now - lostAt_)](IRtcEngineEventHandler& handler) {
        handler.onRejoinChannelSuccess(name.c_str(), uid, elapsed);
    });
    return true;
}

bool EngineCore::changeAudioRoute(int routing) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!live()) {
        return false;
    }
    queue([routing](IRtcEngineEventHandler& handler) { handler.onAudioRouteChanged(routing); });
    return true;
}

bool EngineCore::finishAudioMixing() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!live() || (mixingState_ != MixingState::Playing && mixingState_ != MixingState::Paused)) {
        return false;
    }
    mixingState_ = MixingState::Stopped;
    queue([](IRtcEngineEventHandler& handler) {
        handler.onAudioMixingStateChanged(MixingState::Stopped, MixingError::AllLoopsCompleted);
    });
    return true;
}

bool EngineCore::tickVolumeIndication() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!live() || link_ == Link::Idle || indicationInterval_ <= 0) {
        return false;
    }
    queue(volumeIndication());
    return true;
}

bool EngineCore::post(Callback callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!live() || !callback) {
        return false;
    }
    queue(std::move(callback));
    return true;
}

bool EngineCore::waitIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    if (released_ || std::this_thread::get_id() == workerId_) {
        return false;
    }
    const bool idle = idle_.wait_for(
        lock, timeout, [this] { return released_ || (events_.empty() && !delivering_); });
    return idle && !released_;
}

bool EngineCore::inChannel() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return link_ == Link::InChannel;
}

std::string EngineCore::channelName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return channel_;
}

unsigned int EngineCore::localUid() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return localUid_;
}

std::vector<unsigned int> EngineCore::remoteUsers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<unsigned int> uids;
    for (const RemoteUser& remote : remotes_) {
        uids.push_back(remote.uid);
    }
    return uids;
}

int EngineCore::volumeIndicationInterval() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return indicationInterval_;
}

// --- worker --------------------------------------------------------------------------------

void EngineCore::queue(Callback callback) {
    queueEvent([callback = std::move(callback)]() { return callback; });
}

void EngineCore::queueEvent(Event event) {
    events_.push_back(std::move(event));
    wake_.notify_all();
}

EngineCore::Callback EngineCore::volumeIndication() const {
    std::vector<AudioVolumeInfo> speakers;
    unsigned int total = 0;
    if (audioEnabled_ && !allRemoteMuted_) {
        for (const RemoteUser& remote : remotes_) {
            if (remote.volume > 0 && !remote.muted && mutedByUs_.count(remote.uid) == 0) {
                speakers.push_back(AudioVolumeInfo{remote.uid, remote.volume});
                total += remote.volume;
            }
        }
    }
    const int totalVolume = static_cast<int>(std::min(total, kMaxVolume));
    return [speakers = std::move(speakers), totalVolume](IRtcEngineEventHandler& handler) {
        handler.onAudioVolumeIndication(speakers.empty() ? nullptr : speakers.data(),
                                        static_cast<unsigned int>(speakers.size()), totalVolume);
    };
}

bool EngineCore::indicationsRunning() const {
    return link_ == Link::InChannel && connected_ && indicationInterval_ > 0;
}

std::vector<EngineCore::RemoteUser>::iterator EngineCore::findRemote(unsigned int uid) {
    return std::find_if(remotes_.begin(), remotes_.end(),
                        [uid](const RemoteUser& remote) { return remote.uid == uid; });
}

void EngineCore::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!released_) {
        if (!events_.empty()) {
            Event event = std::move(events_.front());
            events_.pop_front();
            if (Callback callback = event()) {
                deliver(lock, callback);
            }
            continue;
        }
        if (indicationsRunning() && Clock::now() >= nextIndication_) {
            deliver(lock, volumeIndication());
            // Counted from the end of the callback, so indications are never closer together
            // than the interval however slow the handler is.
            nextIndication_ = Clock::now() + std::chrono::milliseconds(indicationInterval_);
            continue;
        }
        idle_.notify_all();
        if (indicationsRunning()) {
            wake_.wait_until(lock, nextIndication_);
        } else {
            wake_.wait(lock);
        }
    }
    idle_.notify_all();
}

void EngineCore::deliver(std::unique_lock<std::mutex>& lock, const Callback& callback) {
    IRtcEngineEventHandler* handler = handler_;
    if (handler == nullptr) {
        return;
    }
    delivering_ = true;
    lock.unlock();
    callback(*handler);
    lock.lock();
    delivering_ = false;
}

}  // namespace voice::detail
