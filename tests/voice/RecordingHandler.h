#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "voice/IRtcEngine.h"

namespace zeltest {

/// One callback as the handler saw it.
struct Seen {
    std::string text;
    // Taken inside the callback, so a test can compare it with its own thread id.
    std::thread::id thread;
    std::chrono::steady_clock::time_point at;
};

/// Records every callback as a short text ("join room 7", "volume [42:100] 100" ...).
class RecordingHandler : public voice::IRtcEngineEventHandler {
public:
    /// Runs inside onJoinChannelSuccess when set (to call back into the engine).
    std::function<void()> onJoin;

    void onError(int err, const char* msg) override {
        add("error " + std::to_string(err) + " " + (msg ? msg : "null"));
    }
    void onJoinChannelSuccess(const char* channel, unsigned int uid, int elapsed) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            joinElapsed = elapsed;
        }
        add("join " + std::string(channel) + " " + std::to_string(uid));
        if (onJoin) {
            onJoin();
        }
    }
    void onRejoinChannelSuccess(const char* channel, unsigned int uid, int) override {
        add("rejoin " + std::string(channel) + " " + std::to_string(uid));
    }
    void onLeaveChannel(const voice::RtcStats& stats) override {
        add("leave users=" + std::to_string(stats.userCount));
    }
    void onUserJoined(unsigned int uid, int elapsed) override {
        add("joined " + std::to_string(uid) + " " + std::to_string(elapsed));
    }
    void onUserOffline(unsigned int uid, int reason) override {
        add("offline " + std::to_string(uid) + " " + std::to_string(reason));
    }
    void onConnectionInterrupted() override { add("interrupted"); }
    void onConnectionLost() override { add("lost"); }
    void onAudioVolumeIndication(const voice::AudioVolumeInfo* speakers, unsigned int count,
                                 int total) override {
        std::string text = "volume [";
        for (unsigned int i = 0; i < count; ++i) {
            text += (i ? " " : "") + std::to_string(speakers[i].uid) + ":" +
                    std::to_string(speakers[i].volume);
        }
        add(text + "] " + std::to_string(total));
    }
    void onUserMuteAudio(unsigned int uid, bool muted) override {
        add("mute " + std::to_string(uid) + (muted ? " true" : " false"));
    }
    void onAudioMixingStateChanged(int state, int errorCode) override {
        add("mixing " + std::to_string(state) + " " + std::to_string(errorCode));
    }
    void onAudioRouteChanged(int routing) override { add("route " + std::to_string(routing)); }

    /// Every callback so far.
    std::vector<Seen> seen() const {
        std::lock_guard<std::mutex> lock(mutex);
        return callbacks;
    }
    /// The texts of every callback so far, optionally only those starting with `prefix`.
    std::vector<std::string> texts(const std::string& prefix = "") const {
        std::vector<std::string> out;
        for (const Seen& s : seen()) {
            if (s.text.compare(0, prefix.size(), prefix) == 0) {
                out.push_back(s.text);
            }
        }
        return out;
    }
    /// Waits until `count` callbacks starting with `prefix` were seen.
    bool waitFor(const std::string& prefix, size_t count = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] {
            size_t n = 0;
            for (const Seen& s : callbacks) {
                if (s.text.compare(0, prefix.size(), prefix) == 0) {
                    ++n;
                }
            }
            return n >= count;
        });
    }
    /// Elapsed of the last join success.
    int lastElapsed() const {
        std::lock_guard<std::mutex> lock(mutex);
        return joinElapsed;
    }

private:
    void add(std::string text) {
        std::lock_guard<std::mutex> lock(mutex);
        callbacks.push_back(
            {std::move(text), std::this_thread::get_id(), std::chrono::steady_clock::now()});
        changed.notify_all();
    }

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Seen> callbacks;
    int joinElapsed = -1;
};

/// Releases an engine when the test ends.
struct EngineReleaser {
    // The engine is given back through release() rather than deleted.
    void operator()(voice::IRtcEngine* engine) const { engine->release(); }
};
/// An engine owned by a test.
using EnginePtr = std::unique_ptr<voice::IRtcEngine, EngineReleaser>;

/// A fresh engine initialised with `handler` (and app id "app").
inline EnginePtr initialisedEngine(voice::IRtcEngineEventHandler* handler) {
    // Owned from the start, so the early return below also releases an engine that failed to
    // initialise.
    EnginePtr engine(voice::createAgoraRtcEngine());
    voice::RtcEngineContext context;
    context.eventHandler = handler;
    context.appId = "app";
    if (engine->initialize(context) != voice::Status::Ok) {
        return nullptr;
    }
    return engine;
}

}  // namespace zeltest
