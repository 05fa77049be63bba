// The simulated voice engine: checks each call and leaves state and callbacks to its core.
#include "voice/detail/SimulatedEngine.h"

#include <rapidjson/document.h>

#include <cstring>
#include <stdexcept>

#include "voice/detail/CallLog.h"
#include "voice/detail/Registry.h"

namespace voice {

// Registers the core before the engine is handed out, so controls reach the same state the
// returned engine works on. takeCreateFailure disarms as it reports, so an armed failure makes one
// call throw and the next succeeds unless it is armed again. The caller gets a raw pointer and
// ends its life with release().
IRtcEngine* createAgoraRtcEngine() {
    detail::CallText("createAgoraRtcEngine").record();
    if (detail::takeCreateFailure()) {
        throw std::runtime_error("voice engine unavailable");
    }
    auto core = std::make_shared<detail::EngineCore>();
    detail::registerCore(core);
    return new detail::SimulatedEngine(core);
}

}  // namespace voice

namespace voice::detail {

namespace {

// Treats null and "" alike, and must come before strlen or a parse of the same text.
bool empty(const char* text) {
    return text == nullptr || *text == '\0';
}

// Both ends count as inside.
bool within(int value, int low, int high) {
    return value >= low && value <= high;
}

// Counted in bytes by strlen, without the terminator: 64 pass, 65 are refused.
constexpr std::size_t kMaxChannelName = 64;
// Shared limit of the recording and the playback volume; 0 is the lower end of both.
constexpr int kMaxSignalVolume = 400;
// Smallest positive interval accepted; 1 to 9 are refused.
constexpr int kMinIndicationInterval = 10;
constexpr int kMaxSmooth = 10;
constexpr int kMaxGain = 100;

}  // namespace

SimulatedEngine::SimulatedEngine(std::shared_ptr<EngineCore> core) : engineCore(std::move(core)) {}

// The arguments are checked before the core is touched, so a refused call leaves it as it was. The
// handler is passed on unchecked. ready() is not asked here, unlike in most setters.
int SimulatedEngine::initialize(const RtcEngineContext& context) {
    CallText("initialize")
        .pointer(context.eventHandler, "handler")
        .text(context.appId)
        .pointer(context.context, "context")
        .unsignedNumber(context.areaCode)
        .record();
    if (empty(context.appId) || context.areaCode == 0) {
        return Status::InvalidArgument;
    }
    return engineCore->initialize(context.eventHandler);
}

// Deletes the object, so neither the caller nor code after the delete may use it again. The core
// is shared and outlives the engine while something else still holds it.
void SimulatedEngine::release() {
    CallText("release").record();
    engineCore->release();
    delete this;
}

// The engine's state is checked before the argument: if ready() reports an error, the caller sees
// that status even when the profile is out of range too. The other methods that check arguments
// after ready() keep this order.
int SimulatedEngine::setChannelProfile(int profile) {
    CallText("setChannelProfile").number(profile).record();
    if (int status = engineCore->ready(); status != Status::Ok) {
        return status;
    }
    if (!within(profile, ChannelProfile::Communication, ChannelProfile::Game)) {
        return Status::InvalidArgument;
    }
    // The core learns that a profile was set, not which one.
    return engineCore->setChannelProfile();
}

// Accepts text that parses as a JSON object and then discards it, so no setting takes effect. For
// example {"a":1} gives Ok, while [1] and an unfinished { give InvalidArgument.
int SimulatedEngine::setParameters(const char* parameters) {
    CallText("setParameters").text(parameters).record();
    if (int status = engineCore->ready(); status != Status::Ok) {
        return status;
    }
    if (empty(parameters)) {
        return Status::InvalidArgument;
    }
    rapidjson::Document document;
    document.Parse(parameters);
    return !document.HasParseError() && document.IsObject() ? Status::Ok : Status::InvalidArgument;
}

// Both values are held to the same AudioProfile range and are not stored.
int SimulatedEngine::setAudioProfile(int profile, int scenario) {
    CallText("setAudioProfile").number(profile).number(scenario).record();
    if (int status = engineCore->ready(); status != Status::Ok) {
        return status;
    }
    if (!within(profile, AudioProfile::Min, AudioProfile::Max) ||
        !within(scenario, AudioProfile::Min, AudioProfile::Max)) {
        return Status::InvalidArgument;
    }
    return Status::Ok;
}

// Token and info are recorded but not checked; the core gets just the channel name and the uid.
int SimulatedEngine::joinChannel(const char* token, const char* channelName, const char* info,
                                 unsigned int uid) {
    CallText("joinChannel").text(token).text(channelName).text(info).unsignedNumber(uid).record();
    if (int status = engineCore->ready(); status != Status::Ok) {
        return status;
    }
    // The empty test must stay first, since strlen may not be given null.
    if (empty(channelName) || std::strlen(channelName) > kMaxChannelName) {
        return Status::InvalidArgument;
    }
    return engineCore->joinChannel(channelName, uid);
}

// Without an argument to check, the status comes straight from the core; the mixing controls and
// the audio switches work the same way.
int SimulatedEngine::leaveChannel() {
    CallText("leaveChannel").record();
    return engineCore->leaveChannel();
}

// The core is told of the renewal without the token's text.
int SimulatedEngine::renewToken(const char* token) {
    CallText("renewToken").text(token).record();
    if (int status = engineCore->ready(); status != Status::Ok) {
        return status;
    }
    return empty(token) ? Status::InvalidArgument : engineCore->renewToken();
}

int SimulatedEngine::enableAudio() {
    CallText("enableAudio").record();
    return engineCore->setAudioEnabled(true);
}

int SimulatedEngine::disableAudio() {
    CallText("disableAudio").record();
    return engineCore->setAudioEnabled(false);
}

int SimulatedEngine::muteLocalAudioStream(bool mute) {
    CallText("muteLocalAudioStream").flag(mute).record();
    return engineCore->ready();  // nothing is captured locally, so there is nothing to hold back
}

int SimulatedEngine::muteAllRemoteAudioStreams(bool mute) {
    CallText("muteAllRemoteAudioStreams").flag(mute).record();
    return engineCore->muteAllRemote(mute);
}

int SimulatedEngine::muteRemoteAudioStream(unsigned int uid, bool mute) {
    CallText("muteRemoteAudioStream").unsignedNumber(uid).flag(mute).record();
    return engineCore->muteRemote(uid, mute);
}

// An interval of 5 is refused, while 10, 0 and negative values go on to the core. Smooth must lie
// in 0 to 10; it and reportVad are checked or recorded here but do not reach the core.
int SimulatedEngine::enableAudioVolumeIndication(int interval, int smooth, bool reportVad) {
    CallText("enableAudioVolumeIndication")
        .number(interval)
        .number(smooth)
        .flag(reportVad)
        .record();
    if (int status = engineCore->ready(); status != Status::Ok) {
        return status;
    }
    if (within(interval, 1, kMinIndicationInterval - 1) || !within(smooth, 0, kMaxSmooth)) {
        return Status::InvalidArgument;
    }
    return engineCore->setVolumeIndication(interval);
}

// The volume is checked against 0 to 400 and then dropped: 400 gives Ok, 401 InvalidArgument.
int SimulatedEngine::adjustRecordingSignalVolume(int volume) {
    CallText("adjustRecordingSignalVolume").number(volume).record();
    if (int status = engineCore->ready(); status != Status::Ok) {
        return status;
    }
    return within(volume, 0, kMaxSignalVolume) ? Status::Ok : Status::InvalidArgument;
}

int SimulatedEngine::adjustPlaybackSignalVolume(int volume) {
    CallText("adjustPlaybackSignalVolume").number(volume).record();
    if (int status = engineCore->ready(); status != Status::Ok) {
        return status;
    }
    return within(volume, 0, kMaxSignalVolume) ? Status::Ok : Status::InvalidArgument;
}

// A cycle of -1 or of 1 and more is accepted; 0 and anything below -1 are refused. The core is
// told that mixing starts, without the path, flags or cycle.
int SimulatedEngine::startAudioMixing(const char* filePath, bool loopback, bool replace,
                                      int cycle) {
    CallText("startAudioMixing").text(filePath).flag(loopback).flag(replace).number(cycle).record();
    if (int status = engineCore->ready(); status != Status::Ok) {
        return status;
    }
    if (empty(filePath) || cycle == 0 || cycle < -1) {
        return Status::InvalidArgument;
    }
    return engineCore->startMixing();
}

int SimulatedEngine::stopAudioMixing() {
    CallText("stopAudioMixing").record();
    return engineCore->stopMixing();
}

int SimulatedEngine::pauseAudioMixing() {
    CallText("pauseAudioMixing").record();
    return engineCore->pauseMixing();
}

int SimulatedEngine::resumeAudioMixing() {
    CallText("resumeAudioMixing").record();
    return engineCore->resumeMixing();
}

// Validates without starting anything in the core, so Ok means the arguments were acceptable.
// Unlike the mixing cycle, a loopCount of 0 passes.
int SimulatedEngine::playEffect(int soundId, const char* filePath, int loopCount, double pitch,
                                double pan, int gain, bool publish) {
    CallText("playEffect")
        .number(soundId)
        .text(filePath)
        .number(loopCount)
        .real(pitch)
        .real(pan)
        .number(gain)
        .flag(publish)
        .record();
    if (int status = engineCore->ready(); status != Status::Ok) {
        return status;
    }
    // Written as tests that must hold, so a NaN pitch or pan fails its comparison and is refused.
    const bool valid = !empty(filePath) && loopCount >= -1 && pitch >= 0.5 && pitch <= 2.0 &&
                       pan >= -1.0 && pan <= 1.0 && within(gain, 0, kMaxGain);
    return valid ? Status::Ok : Status::InvalidArgument;
}

// Keeps no list of effects, so an id that was not played gets the same answer as one that was.
int SimulatedEngine::stopEffect(int soundId) {
    CallText("stopEffect").number(soundId).record();
    return engineCore->ready();
}

}  // namespace voice::detail
