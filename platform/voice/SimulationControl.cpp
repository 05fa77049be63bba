// Drives a simulated voice engine from outside, as peers and the network would.
#include "voice/SimulationControl.h"

#include "voice/detail/EngineCore.h"

namespace voice {

// Forwards each call to the engine's core through a weak reference, so a control never keeps an
// engine alive. Each method first locks that reference into a temporary shared owner, which holds
// the core for the length of the call. If the core is gone, injections answer false and queries
// answer an empty or zero value. Otherwise the core takes its own mutex, checks its state and
// decides.
SimulationControl::SimulationControl(std::shared_ptr<detail::EngineCore> core) : weakCore(core) {}

bool SimulationControl::valid() const {
    auto core = weakCore.lock();
    // Both tests are needed: a core can outlive its release while something else still owns it,
    // for example its worker thread finishing a callback.
    return core && !core->released();
}

bool SimulationControl::addRemoteUser(unsigned int uid, int elapsed) {
    auto core = weakCore.lock();
    return core && core->addRemoteUser(uid, elapsed);
}

bool SimulationControl::removeRemoteUser(unsigned int uid, int reason) {
    auto core = weakCore.lock();
    return core && core->removeRemoteUser(uid, reason);
}

bool SimulationControl::setRemoteSpeaking(unsigned int uid, unsigned int volume) {
    auto core = weakCore.lock();
    return core && core->setRemoteSpeaking(uid, volume);
}

bool SimulationControl::setRemoteMuted(unsigned int uid, bool muted) {
    auto core = weakCore.lock();
    return core && core->setRemoteMuted(uid, muted);
}

bool SimulationControl::raiseError(int err, const char* msg) {
    auto core = weakCore.lock();
    return core && core->raiseError(err, msg);
}

bool SimulationControl::interruptConnection() {
    auto core = weakCore.lock();
    return core && core->interruptConnection();
}

bool SimulationControl::loseConnection() {
    auto core = weakCore.lock();
    return core && core->loseConnection();
}

bool SimulationControl::restoreConnection() {
    auto core = weakCore.lock();
    return core && core->restoreConnection();
}

bool SimulationControl::changeAudioRoute(int routing) {
    auto core = weakCore.lock();
    return core && core->changeAudioRoute(routing);
}

bool SimulationControl::finishAudioMixing() {
    auto core = weakCore.lock();
    return core && core->finishAudioMixing();
}

bool SimulationControl::tickVolumeIndication() {
    auto core = weakCore.lock();
    return core && core->tickVolumeIndication();
}

bool SimulationControl::post(std::function<void(IRtcEngineEventHandler&)> callback) {
    auto core = weakCore.lock();
    // The callback is moved on only when a core exists; the core then decides whether to queue it.
    return core && core->post(std::move(callback));
}

bool SimulationControl::waitIdle(std::chrono::milliseconds timeout) const {
    auto core = weakCore.lock();
    // The temporary owner keeps the core alive for the whole wait, even if the engine lets go of
    // it meanwhile.
    return core && core->waitIdle(timeout);
}

bool SimulationControl::inChannel() const {
    auto core = weakCore.lock();
    return core && core->inChannel();
}

std::string SimulationControl::channelName() const {
    auto core = weakCore.lock();
    return core ? core->channelName() : std::string();
}

unsigned int SimulationControl::localUid() const {
    auto core = weakCore.lock();
    return core ? core->localUid() : 0;
}

std::vector<unsigned int> SimulationControl::remoteUsers() const {
    auto core = weakCore.lock();
    // The list is a copy, so later joins and leaves do not change it.
    return core ? core->remoteUsers() : std::vector<unsigned int>();
}

int SimulationControl::volumeIndicationInterval() const {
    auto core = weakCore.lock();
    return core ? core->volumeIndicationInterval() : 0;
}

}  // namespace voice
