// The heartbeat and disconnect-waiting rules, and the timer that sleeps the network worker
// until the next of them (or the connect limit) can act.
#include "net/net_engine.h"

#include <sys/timerfd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "net/NetClock.h"
#include "net/NetLog.h"
#include "net/PacketBase.h"
#include "net/net_engine_internal.h"

namespace zelframe {
namespace {

// Seconds since the last heartbeat sent, or of silence since the last reply, at which each
// check fires.
constexpr int kHeartbeatEverySec = 15;
constexpr int kWeakLinkAfterSec = 31;
constexpr int kLinkLostAfterSec = 76;
constexpr int kHeartbeatLen = 16;

}  // namespace

using netengine::kBusyPassMs;
using netengine::kIdlePassMs;

// The rules of the current state only act at whole seconds of NetClock: the wait lasts until
// the first second at which one of them can, so an idle connected link wakes about once per
// heartbeat. A rule's inputs changed by another thread wake the worker, which sets the timer
// anew; a frozen test clock sets none (each step wakes the worker).
int CNetEngine::armWait() {
    constexpr int64_t kNever = INT64_MAX;
    int64_t due = kNever;
    int waitMs = -1;
    const int current = state.load();
    if (current == Idle) {
        waitMs = kIdlePassMs;
    } else if (current == Connecting) {
        // Elapsed seconds beyond the limit end the attempt.
        due = int64_t{connectStartSec.load()} + connectTimeoutSec.load() + 1;
    } else if (current == Connected && !backgroundRun.load()) {
        const int64_t reply = lastHeartbeatReplySec.load();
        const int64_t sent = lastHeartbeatSendSec.load();
        due = std::min(reply + kLinkLostAfterSec, sent + kHeartbeatEverySec);
        if (!netLowerNotified.load()) {
            due = std::min(due, reply + kWeakLinkAfterSec);
        }
        const int wait = waitState.load();
        if (wait == WAIT_PROBING) {
            due = std::min(due, sent + waitSeconds.load() + 1);
        } else if (wait == WAIT_ARMED || waitRequest.load()) {
            waitMs = kBusyPassMs;  // the probe leaves on the next pass, as it always has
        }
    }
    const int cap = waitCapMs.load();
    if (current != Idle && cap > 0 && (waitMs < 0 || waitMs > cap)) {
        waitMs = cap;
    }
    itimerspec timer{};
    if (due != kNever && NetClock::bootTimeOf(due, &timer.it_value)) {
        timerfd_settime(timerFd, TFD_TIMER_ABSTIME, &timer, nullptr);
    } else {
        timerfd_settime(timerFd, 0, &timer, nullptr);  // disarmed
    }
    return waitMs;
}

void CNetEngine::sendHeartBeat() {
    std::lock_guard<std::recursive_mutex> lock(ioMutex);
    if (state.load() != Connected || backgroundRun.load()) {
        return;
    }
    const int now = NetClock::nowSec();
    const int silence = now - lastHeartbeatReplySec.load();
    if (silence >= kLinkLostAfterSec) {
        NetLog::debug("[NetEngine] heartbeat timeout");
        post<&CNetEngine::onNetClose>();
        close();
        return;
    }
    if (silence >= kWeakLinkAfterSec) {
        if (!netLowerNotified.exchange(true)) {
            post<&CNetEngine::onNetLower>();
        }
    } else {
        netLowerNotified.store(false);
    }
    bool probeNow = false;
    int armed = WAIT_ARMED;
    if (waitState.compare_exchange_strong(armed, WAIT_PROBING)) {
        probeNow = true;
    } else if (waitState.load() == WAIT_PROBING &&
               now - lastHeartbeatSendSec.load() > waitSeconds.load()) {
        NetLog::debug("[NetEngine] net waiting timeout");
        post<&CNetEngine::onNetClose>();
        close();
        return;
    }
    if (!probeNow && now - lastHeartbeatSendSec.load() < kHeartbeatEverySec) {
        return;
    }
    uint8_t packet[kHeartbeatLen];
    PacketBase header;
    header.type = PACKET_TYPE_HEARTBEAT;
    header.length = kHeartbeatLen;
    header.extra = 0;
    WritePacketHeader(packet, header);
    WriteLe32Signed(packet + PACKET_HEADER_LEN, HEARTBEAT_PAYLOAD);
    // Straight to the socket: in single-player mode Send would call the Java host, and its
    // answer would enter Lua, from the worker thread.
    sendToServer(reinterpret_cast<const char*>(packet), kHeartbeatLen);
    lastHeartbeatSendSec.store(now);
}

void CNetEngine::handleHeartBeat(PacketBase* /*reply*/) {
    NetLog::debug("[NetEngine::handleHeartBeat] recv heartbeat");
    lastHeartbeatReplySec.store(NetClock::nowSec());
    int probing = WAIT_PROBING;
    waitState.compare_exchange_strong(probing, WAIT_NONE);
}

void CNetEngine::startNetDisconnectWaiting() {
    NetLog::debug("startNetDisconnectWaiting");
    waitRequest.store(true);
    wakeWorker();  // taken over on the next pass, not at the next timer rule
}

void CNetEngine::setNetDisconnectWaitingTime(int seconds) {
    waitSeconds.store(seconds);
    wakeWorker();  // a probe under way may now be due sooner
}

void CNetEngine::SetBackgroudRun(bool background) {
    if (!background) {
        // The clocks restart before the flag clears, so the worker never judges the silence
        // of the absence with the checks back on.
        handleHeartBeat(nullptr);
        backgroundRun.store(false);
        sendHeartBeat();
        wakeWorker();  // the checks are back: the worker sets its timer again
        return;
    }
    backgroundRun.store(true);
}

}  // namespace zelframe
