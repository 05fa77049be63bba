// The connection engine's chief file: the class's lifecycle, connecting and closing, and the
// dispatch of one readiness poll to the concerns beside it (net_engine_*.cpp).
#include "net/net_engine.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/core/MainLoop.h"
#include "net/InitNetWork.h"
#include "net/NetClock.h"
#include "net/NetLog.h"
#include "net/net_engine_internal.h"

namespace zelframe {
namespace {

// Constructed when the library loads, before any connection can write.
const InitNetWork g_initNetWork;

// Not a counted reference by itself: create() takes the reference, and the destructor clears the
// pointer.
CNetEngine* g_instance = nullptr;

engine::Scheduler& scheduler() {
    return engine::MainLoop::getInstance().getScheduler();
}

}  // namespace

namespace netengine {

// "<what><number> ;handleEvents(); File:<source> Line:<line>".
// __FILE__ is the path these lines name, so this stays in net_engine.cpp.
void logPollLine(const char* what, int value, int line) {
    // Checked first so that no string is built while logging is off.
    if (!NetLog::enabled()) {
        return;
    }
    NetLog::debug(std::string(what) + std::to_string(value) + " ;handleEvents(); File:" + __FILE__ +
                  " Line:" + std::to_string(line));
}

}  // namespace netengine

using netengine::logPollLine;
using netengine::reportConnectError;

// Returns the one engine, building it on the first call. Null means that Init failed; a later call
// then tries again.
CNetEngine* CNetEngine::create() {
    if (g_instance != nullptr) {
        return g_instance;
    }
    auto* engineObject = new CNetEngine();
    g_instance = engineObject;
    if (!engineObject->Init()) {
        // Cleared before the release so that the global never points at a destroyed object.
        g_instance = nullptr;
        engineObject->release();
        return nullptr;
    }
    // The creation reference goes to the pool like any create(); the singleton keeps its own.
    engineObject->autorelease();
    engineObject->retain();
    return engineObject;
}

CNetEngine::CNetEngine() : CNetEngine(kRecvBufferSize) {}

CNetEngine::CNetEngine(unsigned recvBufferSize)
    : recvBuffer(recvBufferSize), batchBytes(2 * uint64_t{recvBufferSize}) {
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The boot clock counts the phone's sleep, as NetClock does; a plain poll timeout would not.
    timerFd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    singleRunId =
        scheduler().schedule([this](float dt) { SingleRunOnce(dt); }, this, 0.0f, 0, false);
    // A test's clock step is seen on the next pass, not after the worker's wait.
    clockListener = NetClock::addStepListener([this] { wakeWorker(); });
}

CNetEngine::~CNetEngine() {
    NetClock::removeStepListener(clockListener);
    exitFlag.store(true);
    NetLog::debug("CNetEngine::~CNetEngine()");
    close();
    stopWorker();
    scheduler().unscheduleAllForTarget(this);
    // A later object may be built at this address; it must not inherit a Stop's pause.
    scheduler().resumeTarget(this);
    if (handlerCaller != nullptr) {
        for (const auto& entry : handlers) {
            handlerCaller->release(entry.second);
        }
    }
    handlers.clear();
    if (g_instance == this) {
        g_instance = nullptr;
    }
    if (wakeFd >= 0) {
        ::close(wakeFd);
    }
    if (timerFd >= 0) {
        ::close(timerFd);
    }
}

bool CNetEngine::Init() {
    if (inited) {
        return true;
    }
    if (wakeFd < 0 || timerFd < 0) {
        return false;
    }
    exitFlag.store(false);
    try {
        worker = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        exitFlag.store(true);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(stageMutex);
        // Sized to the send buffer so every packet Send accepts can be staged.
        cryptBuffer.reset(new uint8_t[kSendBufferSize]);
    }
    inited = true;
    updateId = scheduler().schedule([this](float dt) { update(dt); }, this, 0.0f, 0, false);
    return worker.joinable() && cryptBuffer != nullptr;
}

// Undoes Init so that Init can be called again. The worker is joined before the staging buffer
// goes, and events still queued are no longer delivered because update() is unscheduled.
void CNetEngine::UnInit() {
    NetLog::debug("CNetEngine::UnInit()");
    exitFlag.store(true);
    close();
    stopWorker();
    {
        std::lock_guard<std::mutex> lock(stageMutex);
        cryptBuffer.reset();
    }
    inited = false;
    if (updateId != 0) {
        scheduler().unschedule(updateId);
        updateId = 0;
    }
}

int CNetEngine::Start(const char* hostName, int portNumber, int timeoutSec) {
    if (singleMode.load()) {
        scheduler().resumeTarget(this);
        return 0;
    }
    if (state.load() != Idle) {
        return 0;
    }
    if (!worker.joinable()) {
        // Nobody would ever connect the socket, report the result or enforce the limit.
        NetLog::error("CNetEngine::Start() without a network worker; call Init first");
        engine::log("error socket connect: the network worker is not running (Init first)");
        return -1;
    }
    std::lock_guard<std::recursive_mutex> lock(ioMutex);
    stopCount.fetch_add(1);
    clearEvents();
    recvBuffer.Reset();
    sendBuffer.Reset();
    committedBytes.store(0);
    queuedBytes.store(0);
    consumedBytes = 0;
    recvPaused.store(false);
    NetLog::debug("CNetEngine::Start()");
    close();
    connectTimeoutSec.store(timeoutSec);
    netLowerNotified.store(false);
    connectStartSec.store(NetClock::nowSec());
    scheduler().resumeTarget(this);
    host = hostName != nullptr ? hostName : "";
    port = portNumber;
    if (NetLog::enabled()) {
        NetLog::debug("start connect: " + host + ":" + std::to_string(port));
    }
    std::string err;
    const int s = connect(hostName, static_cast<unsigned>(portNumber),
                          static_cast<unsigned>(timeoutSec), &err);
    if (s == -1) {
        state.store(Idle);
        reportConnectError(err);
        engine::log("error socket connect");
        return -1;
    }
    socketGeneration.fetch_add(1);
    sock.store(s);
    state.store(Connecting);
    wakeWorker();  // the connect result shows on the next pass, not after an idle wait
    return s;
}

void CNetEngine::Stop() {
    NetLog::debug("CNetEngine::Stop()");
    close();
    stopCount.fetch_add(1);
    clearEvents();
    scheduler().pauseTarget(this);
}

void CNetEngine::handleEvents(short revents) {
    const int s = sock.load();
    if (s == -1) {
        return;
    }
    const bool readable = (revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    const bool writable = (revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
    if ((revents & POLLPRI) != 0) {
        const int err = errno;
        if (state.load() == Connected) {
            logPollLine("socket error3:", err, __LINE__);
            close();
        } else {
            handleConnect(false);
            logPollLine("socket error:", err, __LINE__);
        }
        return;
    }
    if (state.load() == Connected) {
        if (readable) {
            handleRecv();
        }
        if (writable) {
            handleSend();
        }
        return;
    }
    if (!writable) {
        return;
    }
    int pending = 0;
    socklen_t len = sizeof pending;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &pending, &len) != 0) {
        pending = -1;
    }
    if (pending == 0 || pending == EINPROGRESS) {
        // A connect refused at once leaves no pending error; only a socket with a peer is up.
        if (peerConnected(s)) {
            handleConnect(true);
        } else if ((revents & (POLLHUP | POLLERR)) != 0) {
            handleConnect(false);
        }
        return;
    }
    // A refusal is as final as any other error: reported now, not at the time limit.
    logPollLine("socket error2:", pending, __LINE__);
    handleConnect(false);
}

void CNetEngine::handleConnect(bool ok) {
    const int current = state.load();
    if ((ok && current == Connected) || (!ok && current == Idle)) {
        return;
    }
    NetLog::debug(ok ? "CNetEngine handleConnect 1" : "CNetEngine handleConnect 0");
    const int now = NetClock::nowSec();
    lastHeartbeatSendSec.store(now);
    if (ok) {
        lastHeartbeatReplySec.store(now);
        state.store(Connected);
    } else {
        close();
    }
    postConnect(ok);
}

void CNetEngine::close() {
    std::lock_guard<std::recursive_mutex> lock(ioMutex);
    const int s = sock.load();
    if (state.load() == Idle || s == -1) {
        return;
    }
    ::close(s);
    sock.store(-1);
    socketGeneration.fetch_add(1);
    lookup.reset();
    post<&CNetEngine::onClose>();
    netLowerNotified.store(false);
    // A timed-out probe must not end the next connection.
    waitState.store(WAIT_NONE);
    state.store(Idle);
    wakeWorker();  // stop waiting on the old descriptor
}

}  // namespace zelframe
