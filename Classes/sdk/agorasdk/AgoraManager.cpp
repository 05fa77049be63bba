// Voice chat: the voice engine's life and the operations the scripts call.
#include "sdk/agorasdk/AgoraManager.h"

#include "sdk/agorasdk/MyIGamingRtcEngineEventHandler.h"
#include "voice/IRtcEngine.h"

namespace zelframe {

namespace {

// The bridge's own status when there is no engine to ask.
constexpr int kNoEngine = 1;

// Keeps at most one voice engine, together with the handler object it calls back, and forwards the
// script-facing operations to it. setAppId stores the id and runs init, which tears down the
// earlier pair, creates an engine, initialises it with the id and a new handler, and stores both
// only when that worked. The stored engine pointer is therefore the one sign of readiness: without
// it the forwarding operations give back 1, with it they return what the engine answered. Because
// the engine holds a raw pointer to the handler, the handler has to outlive it, which fixes the
// order of steps in init and releaseEngine.
constexpr int kGameChannelProfile = 2;
constexpr int kAudioProfile = 3;
constexpr int kAudioScenario = 3;
constexpr unsigned int kEveryArea = 0xFFFFFFFFu;
constexpr const char* kKeepAudioSession = "{\"che.audio.keep.audiosession\":true}";

}  // namespace

AgoraManager* AgoraManager::getInstance() {
    // The language runs this initialiser once even when threads race for it. Nothing here deletes
    // the object, so leaving the process does not run the destructor; releaseEngine() is the
    // explicit way to shut down.
    static AgoraManager* instance = new AgoraManager();
    return instance;
}

AgoraManager::AgoraManager() = default;

AgoraManager::~AgoraManager() {
    releaseEngine();
}

bool AgoraManager::setAppId(const std::string& id) {
    // Stored before init(), which reads the member. A later plain init() therefore reuses the last
    // id.
    appId = id;
    return init();
}

bool AgoraManager::init() {
    // One engine at a time: the earlier one goes first, with its handler.
    releaseEngine();
    voice::IRtcEngine* engine = nullptr;
    // A throwing factory is handled like one that returns null. releaseEngine() has already
    // cleared both members, so isEnabled() then gives 1 although this function returns true.
    try {
        engine = voice::createAgoraRtcEngine();
    } catch (...) {
        return true;
    }
    if (engine == nullptr) {
        return true;
    }
    auto handler = std::make_unique<MyIGamingRtcEngineEventHandler>();
    voice::RtcEngineContext context;
    // The engine gets a raw pointer while the local unique_ptr keeps ownership. If initialize
    // refuses, the engine is released before the return destroys the handler, so the pointer does
    // not dangle while the engine is alive.
    context.eventHandler = handler.get();
    context.appId = appId.c_str();
    context.context = nullptr;
    context.areaCode = kEveryArea;
    if (engine->initialize(context) != 0) {
        // An engine that refused its set-up answers "not ready" to everything; reporting it
        // as there would tell the scripts voice chat works when it cannot.
        engine->release();
        return true;
    }
    engine->setChannelProfile(kGameChannelProfile);
    // Assigned only after a successful initialize, so the earlier returns leave both members null.
    // Moving the unique_ptr below does not move the handler object itself, and the address the
    // engine holds stays valid.
    rtcEngine = engine;
    eventHandler = std::move(handler);
    return true;
}

void AgoraManager::releaseEngine() {
    // Makes a repeated call harmless, as on the first init() or when the destructor follows an
    // explicit release.
    if (rtcEngine == nullptr) {
        return;
    }
    // release() joins the engine's thread, so the handler is unused once it returns. The
    // handler only posts to the main-thread queue, whose lock nobody holds here.
    rtcEngine->release();
    rtcEngine = nullptr;
    eventHandler.reset();
}

int AgoraManager::isEnabled() const {
    // A status, not a truth value: 0 means yes, so a caller must compare with 0 instead of testing
    // it as a flag.
    return rtcEngine != nullptr ? 0 : 1;
}

int AgoraManager::joinChannel(const std::string& token, const std::string& channel,
                              unsigned int uid) {
    if (rtcEngine == nullptr) {
        return kNoEngine;
    }
    // Both settings go to the engine before the join. Their own statuses are dropped; the caller
    // sees only that of joinChannel.
    rtcEngine->setParameters(kKeepAudioSession);
    rtcEngine->setAudioProfile(kAudioProfile, kAudioScenario);
    return rtcEngine->joinChannel(token.c_str(), channel.c_str(), nullptr, uid);
}

int AgoraManager::leaveChannel() {
    return rtcEngine != nullptr ? rtcEngine->leaveChannel() : kNoEngine;
}

int AgoraManager::renewToken(const std::string& token) {
    return rtcEngine != nullptr ? rtcEngine->renewToken(token.c_str()) : kNoEngine;
}

int AgoraManager::setAudioEnable(bool on) {
    if (rtcEngine == nullptr) {
        return kNoEngine;
    }
    return on ? rtcEngine->enableAudio() : rtcEngine->disableAudio();
}

int AgoraManager::setAudioSendEnable(bool on) {
    // The engine's switch is the reverse of ours: setAudioSendEnable(true) calls
    // muteLocalAudioStream(false).
    return rtcEngine != nullptr ? rtcEngine->muteLocalAudioStream(!on) : kNoEngine;
}

int AgoraManager::setAudioRecvEnable(bool on) {
    return rtcEngine != nullptr ? rtcEngine->muteAllRemoteAudioStreams(!on) : kNoEngine;
}

int AgoraManager::muteRemoteAudioStream(unsigned int uid, bool mute) {
    return rtcEngine != nullptr ? rtcEngine->muteRemoteAudioStream(uid, mute) : kNoEngine;
}

int AgoraManager::enableAudioVolumeIndication(int interval, int smooth, bool reportVad) {
    return rtcEngine != nullptr
               ? rtcEngine->enableAudioVolumeIndication(interval, smooth, reportVad)
               : kNoEngine;
}

int AgoraManager::adjustRecordingSignalVolume(int volume) {
    return rtcEngine != nullptr ? rtcEngine->adjustRecordingSignalVolume(volume) : kNoEngine;
}

int AgoraManager::adjustPlaybackSignalVolume(int volume) {
    return rtcEngine != nullptr ? rtcEngine->adjustPlaybackSignalVolume(volume) : kNoEngine;
}

int AgoraManager::startAudioMixing(const std::string& filePath, bool loopback, bool replace,
                                   int cycle) {
    return rtcEngine != nullptr
               ? rtcEngine->startAudioMixing(filePath.c_str(), loopback, replace, cycle)
               : kNoEngine;
}

int AgoraManager::stopAudioMixing() {
    return rtcEngine != nullptr ? rtcEngine->stopAudioMixing() : kNoEngine;
}

int AgoraManager::pauseAudioMixing() {
    return rtcEngine != nullptr ? rtcEngine->pauseAudioMixing() : kNoEngine;
}

int AgoraManager::resumeAudioMixing() {
    return rtcEngine != nullptr ? rtcEngine->resumeAudioMixing() : kNoEngine;
}

int AgoraManager::playEffect(int soundId, const std::string& filePath, int loopCount, double pitch,
                             double pan, int gain, bool publish) {
    return rtcEngine != nullptr ? rtcEngine->playEffect(soundId, filePath.c_str(), loopCount, pitch,
                                                        pan, gain, publish)
                                : kNoEngine;
}

int AgoraManager::stopEffect(int soundId) {
    return rtcEngine != nullptr ? rtcEngine->stopEffect(soundId) : kNoEngine;
}

}  // namespace zelframe
