// The connection engine: the socket worker, heartbeats and per-frame event delivery.
#include "net/net_engine.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/core/MainLoop.h"
#include "net/InitNetWork.h"
#include "net/NetClock.h"
#include "net/NetEncrypt.h"
#include "net/NetLog.h"
#include "net/Tools.h"
#include "net/Utf8ToGb2312.h"

namespace zelframe {
namespace {

// Constructed when the library loads, before any connection can write.
const InitNetWork g_initNetWork;

constexpr int kBusyPassMs = 30;
constexpr int kIdlePassMs = 500;
// Seconds since the last heartbeat sent, or of silence since the last reply, at which each
// check fires.
constexpr int kHeartbeatEverySec = 15;
constexpr int kWeakLinkAfterSec = 31;
constexpr int kLinkLostAfterSec = 76;
constexpr int kHeartbeatLen = 16;

CNetEngine* g_instance = nullptr;

engine::Scheduler& scheduler() {
    return engine::MainLoop::getInstance().getScheduler();
}

// The two texts with Chinese words travel in GBK, converted once from their UTF-8 source.
const std::string& tooLongText() {
    static const std::string text =
        Utf8ToGb2312::convert("[NetEngine::Send]发送失败，发送长度超过缓冲区长度 data_len=");
    return text;
}

const std::string& bufferFullText() {
    static const std::string text =
        Utf8ToGb2312::convert("[NetEngine::Send]发送失败，发送缓冲区满; ");
    return text;
}

// "<what><number> ;handleEvents(); File:<source> Line:<line>".
void logPollLine(const char* what, int value, int line) {
    if (!NetLog::enabled()) {
        return;
    }
    NetLog::debug(std::string(what) + std::to_string(value) + " ;handleEvents(); File:" + __FILE__ +
                  " Line:" + std::to_string(line));
}

std::string lookupError(int rc) {
    return std::string("getaddrinfo err. errinfo:") + gai_strerror(rc);
}

// "<call>: <reason of errno>".
std::string callError(const char* call) {
    return std::string(call) + ": " + std::strerror(errno);
}

// The one place a connect that could not begin is reported: the reason on standard output.
void reportConnectError(const std::string& err) {
    if (err.empty()) {
        return;
    }
    std::printf("%s\n", err.c_str());
    std::fflush(stdout);
}

}  // namespace

// One lambda per event holding only `this`, so the queued function needs no heap block.
template <void (CNetEngine::*Event)()>
void CNetEngine::post() {
    postEvent([this] { (this->*Event)(); });
}

void CNetEngine::postEvent(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(eventMutex);
    if (messageOpen) {
        messageLimits[messageSeq % kMessageLimits] = committedBytes.load();
        messageOpen = false;
    }
    msgQueue.PushMsgFun(std::move(fn));
}

void CNetEngine::postMessage() {
    std::lock_guard<std::mutex> lock(eventMutex);
    if (messageOpen) {
        return;
    }
    const uint32_t seq = ++messageSeq;
    messageLimits[seq % kMessageLimits] = kOpenLimit;
    messageOpen = true;
    msgQueue.PushMsgFun([this, seq] { deliverMessages(seq); });
}

void CNetEngine::clearEvents() {
    std::lock_guard<std::mutex> lock(eventMutex);
    msgQueue.ClearMsg();
    messageOpen = false;
}

CNetEngine* CNetEngine::create() {
    if (g_instance != nullptr) {
        return g_instance;
    }
    auto* engineObject = new CNetEngine();
    g_instance = engineObject;
    if (!engineObject->Init()) {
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

void CNetEngine::stopWorker() {
    // Written whatever the pending flag says: ending the worker must never hang on it.
    const uint64_t one = 1;
    (void)!::write(wakeFd, &one, sizeof one);
    if (worker.joinable()) {
        worker.join();
    }
}

bool CNetEngine::awaitWorkerPasses(unsigned n, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const uint64_t target = passCount.load() + n;
    std::unique_lock<std::mutex> lock(passMutex);
    while (checkedPasses < target) {
        if (!worker.joinable() || exitFlag.load()) {
            return false;
        }
        const uint64_t seen = checkedPasses;
        wakeWorker();
        if (!passChecked.wait_until(lock, deadline, [&] { return checkedPasses != seen; })) {
            return false;
        }
    }
    return true;
}

void CNetEngine::wakeWorker() {
    if (!wakePending.exchange(true)) {
        const uint64_t one = 1;
        (void)!::write(wakeFd, &one, sizeof one);
        wakeWrites.fetch_add(1);
    }
}

void CNetEngine::drainWakeups() {
    uint64_t count = 0;
    (void)!::read(wakeFd, &count, sizeof count);
    if (wakeDrainHook) {
        wakeDrainHook();
    }
    // Cleared after the read, never before: a wake-up asked for before this line found the
    // flag set and is served by the pass that follows (its work was published before it looked
    // at the flag); one asked for after it writes again. Cleared before the read, a write
    // landing between the two was read here and left the flag set with nothing to read, and
    // every later wake-up was skipped for good.
    wakePending.store(false);
}

// A name lookup that outlasted Start. The lookup thread may outlive the engine, so it shares
// only this: the answer and its own handle on the engine's wake-up descriptor.
struct CNetEngine::Lookup {
    ~Lookup() {
        if (wakeFd >= 0) {
            ::close(wakeFd);
        }
    }
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    int rc = 0;
    sockaddr_storage addr{};
    socklen_t len = 0;
    int wakeFd = -1;
};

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

namespace {

// getaddrinfo's code for `name`; on success the first IPv4 or IPv6 address, `len` 0 when none.
int firstAddress(const char* name, int flags, sockaddr_storage& addr, socklen_t& len) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* results = nullptr;
    len = 0;
    const int rc = getaddrinfo(name, nullptr, &hints, &results);
    if (rc != 0) {
        return rc;
    }
    for (const addrinfo* ai = results; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET || ai->ai_family == AF_INET6) {
            std::memcpy(&addr, ai->ai_addr, ai->ai_addrlen);
            len = ai->ai_addrlen;
            break;
        }
    }
    freeaddrinfo(results);
    return 0;
}

// Starts the connect to `addr` with the low 16 bits of `port`. "In progress" is the normal
// outcome. A connect refused at once is only noted in the diagnostic log: it leaves the socket
// hung up, and the readiness poll reports that as the connect result, as it does a later
// refusal.
void startConnect(int s, sockaddr_storage addr, unsigned port) {
    const auto netPort = htons(static_cast<uint16_t>(port & 0xFFFFu));
    socklen_t len = 0;
    if (addr.ss_family == AF_INET) {
        reinterpret_cast<sockaddr_in*>(&addr)->sin_port = netPort;
        len = sizeof(sockaddr_in);
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr);
        in6->sin6_port = netPort;
        in6->sin6_flowinfo = 0;
        in6->sin6_scope_id = 0;
        len = sizeof(sockaddr_in6);
    }
    if (::connect(s, reinterpret_cast<const sockaddr*>(&addr), len) < 0 && errno != EINPROGRESS &&
        NetLog::enabled()) {
        NetLog::debug(callError("connect"));
    }
}

}  // namespace

int CNetEngine::systemResolve(const std::string& name, sockaddr_storage& addr, socklen_t& len) {
    return firstAddress(name.c_str(), 0, addr, len);
}

int CNetEngine::connect(const char* hostName, unsigned portNumber, unsigned /*timeout*/,
                        std::string* err) {
    if (hostName == nullptr) {
        return -1;
    }
    lookup.reset();
    sockaddr_storage addr{};
    socklen_t len = 0;
    // A numeric address needs no resolver: answered at once, on the calling thread.
    if (firstAddress(hostName, AI_NUMERICHOST, addr, len) != 0) {
        auto pending = std::make_shared<Lookup>();
        if (lookupsRunning->load() >= kMaxLookups) {
            // Every slot holds a lookup that has not answered (a hanging resolver, retried):
            // this one never starts, so nothing grows, and the time limit ends the attempt.
            NetLog::debug("name lookups all busy: " + std::string(hostName));
            const int s = openSocket(AF_INET, -1, err);
            if (s >= 0) {
                lookup = pending;
            }
            return s;
        }
        pending->wakeFd = fcntl(wakeFd, F_DUPFD_CLOEXEC, 0);
        if (pending->wakeFd < 0) {
            *err = callError("fcntl F_DUPFD_CLOEXEC");
            return -1;
        }
        const Resolver resolve = resolver ? resolver : Resolver(&CNetEngine::systemResolve);
        const std::shared_ptr<std::atomic<int>> running = lookupsRunning;
        running->fetch_add(1);
        try {
            std::thread([pending, resolve, running, name = std::string(hostName)] {
                sockaddr_storage found{};
                socklen_t foundLen = 0;
                const int rc = resolve(name, found, foundLen);
                // Freed before the answer shows, so a Start that saw the answer finds the slot.
                running->fetch_sub(1);
                std::lock_guard<std::mutex> lock(pending->mutex);
                pending->rc = rc;
                pending->addr = found;
                pending->len = foundLen;
                pending->done = true;
                pending->answered.notify_all();
                const uint64_t one = 1;
                (void)!::write(pending->wakeFd, &one, sizeof one);
            }).detach();
        } catch (const std::system_error&) {
            running->fetch_sub(1);
            return -1;
        }
        std::unique_lock<std::mutex> wait(pending->mutex);
        if (!pending->answered.wait_for(wait, std::chrono::milliseconds(quickLookupMs.load()),
                                        [&] { return pending->done; })) {
            // Left to the worker; the descriptor is the connection's from now on.
            wait.unlock();
            const int s = openSocket(AF_INET, -1, err);
            if (s >= 0) {
                lookup = pending;
            }
            return s;
        }
        if (pending->rc != 0) {
            *err = lookupError(pending->rc);
            return -1;
        }
        addr = pending->addr;
        len = pending->len;
    }
    if (len == 0) {
        return -1;
    }
    const int s = openSocket(addr.ss_family, -1, err);
    if (s >= 0) {
        startConnect(s, addr, portNumber);
    }
    return s;
}

// Worker, ioMutex held, Connecting with a lookup outstanding: connects once the answer is in.
void CNetEngine::finishLookup() {
    std::unique_lock<std::mutex> wait(lookup->mutex);
    if (!lookup->done) {
        return;
    }
    const int rc = lookup->rc;
    const sockaddr_storage addr = lookup->addr;
    const socklen_t len = lookup->len;
    wait.unlock();
    lookup.reset();
    std::string err;
    if (rc != 0) {
        err = lookupError(rc);
    }
    const int s = rc == 0 && len != 0 ? openSocket(addr.ss_family, sock.load(), &err) : -1;
    if (s < 0) {
        reportConnectError(err);
        handleConnect(false);
        return;
    }
    startConnect(s, addr, static_cast<unsigned>(port));
}

int CNetEngine::openSocket(int family, int reuse, std::string* err) {
    int s = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0) {
        *err = callError("socket");
        return -1;
    }
    if (reuse >= 0 && s != reuse) {
        if (dup3(s, reuse, O_CLOEXEC) < 0) {
            *err = callError("dup3");
            ::close(s);
            return -1;
        }
        ::close(s);
        s = reuse;
    }
    const char* failed = nullptr;
    if (setNoBlocking(s, true) < 0) {
        failed = "fcntl O_NONBLOCK";
    } else if (setNoDelay(s, true) < 0) {
        failed = "setsockopt TCP_NODELAY";
    }
    if (failed != nullptr) {
        *err = callError(failed);
        // A descriptor handed in stays open: Start returned it, and close() owns it.
        if (s != reuse) {
            ::close(s);
        }
        return -1;
    }
    return s;
}

int CNetEngine::setNoBlocking(int fd, bool on) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) {
        return flags;
    }
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags);
}

int CNetEngine::setNoDelay(int fd, bool on) {
    const int value = on ? 1 : 0;
    return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

// Worker, ioMutex held: reading resumes once the main thread has made room, and a stream whose
// front packet can never complete in the full buffer is dropped.
void CNetEngine::checkReceiveRoom() {
    if (!recvPaused.load()) {
        return;
    }
    if (recvBuffer.OpenForRecv(kRecvChunk) != nullptr) {
        recvPaused.store(false);
    } else if (!recvBuffer.HavePacket()) {
        close();
    }
}

bool CNetEngine::peerConnected(int fd) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
}

// What the worker waits for on the socket this pass; 0 ignores the socket. ioMutex held.
short CNetEngine::pollEvents() {
    const int current = state.load();
    if (sock.load() == -1 || current == Idle || lookup) {
        return 0;
    }
    if (current == Connecting) {
        return POLLOUT | POLLPRI;
    }
    short events = POLLPRI;
    if (!recvPaused.load()) {
        events |= POLLIN;
    }
    if (!sendBuffer.IsEmpty()) {
        events |= POLLOUT;
    }
    // Paused with nothing to write: hang-ups must not spin the loop; the timeout still runs
    // the checks.
    return events == POLLPRI && recvPaused.load() ? 0 : events;
}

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

void CNetEngine::run() {
    pollfd fds[3] = {{wakeFd, POLLIN, 0}, {timerFd, POLLIN, 0}, {-1, 0, 0}};
    for (;;) {
        if (exitFlag.load()) {
            NetLog::debug("NetEngine::run() end");
            return;
        }
        passCount.fetch_add(1);
        int waitMs = kIdlePassMs;
        uint64_t generation = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(ioMutex);
            const int current = state.load();
            if (current == Connecting) {
                const int elapsed = NetClock::nowSec() - connectStartSec.load();
                if (elapsed > connectTimeoutSec.load()) {
                    if (NetLog::enabled()) {
                        NetLog::debug("NetEngine::connect()" + std::to_string(elapsed));
                    }
                    handleConnect(false);
                } else if (lookup) {
                    finishLookup();
                }
            } else if (current == Connected) {
                checkReceiveRoom();
                sendHeartBeat();
                // Taken over only by a live connection, so it never leaks into the next one.
                if (state.load() == Connected && waitRequest.exchange(false)) {
                    waitState.store(WAIT_ARMED);
                }
            }
            waitMs = armWait();
            const short events = pollEvents();
            fds[2].fd = events != 0 ? sock.load() : -1;
            fds[2].events = events;
            generation = socketGeneration.load();
        }
        {
            std::lock_guard<std::mutex> lock(passMutex);
            ++checkedPasses;
        }
        passChecked.notify_all();
        for (pollfd& f : fds) {
            f.revents = 0;
        }
        const int rc = ::poll(fds, 3, waitMs);
        wakeups.fetch_add(1);
        if ((fds[0].revents & POLLIN) != 0) {
            drainWakeups();
        }
        if ((fds[1].revents & POLLIN) != 0) {
            uint64_t expired = 0;
            (void)!::read(timerFd, &expired, sizeof expired);
        }
        if (rc < 0) {
            if (errno != EINTR) {
                logPollLine("select error:", errno, __LINE__);
            }
            continue;
        }
        if (fds[2].fd == -1 || fds[2].revents == 0) {
            continue;
        }
        std::lock_guard<std::recursive_mutex> lock(ioMutex);
        if (generation == socketGeneration.load() && sock.load() == fds[2].fd) {
            handleEvents(fds[2].revents);
        }
    }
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

void CNetEngine::handleSend() {
    while (state.load() == Connected) {
        unsigned n = 0;
        const uint8_t* run = sendBuffer.Front(n);
        if (run == nullptr || n == 0) {
            return;
        }
        const ssize_t sent = ::send(sock.load(), run, n, MSG_NOSIGNAL);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (sent <= 0) {
            NetLog::error("send_count == 0");
            close();
            return;
        }
        sendBuffer.FinishSend(static_cast<unsigned>(sent));
    }
}

void CNetEngine::handleRecv() {
    while (state.load() == Connected) {
        uint8_t* room = recvBuffer.OpenForRecv(kRecvChunk);
        if (room == nullptr) {
            if (!recvBuffer.HavePacket()) {
                // Full, and the packet at the front is still not whole: it never will be.
                close();
                break;
            }
            recvPaused.store(true);
            // The main thread may have made room before it could see the pause.
            if (recvBuffer.OpenForRecv(kRecvChunk) == nullptr) {
                break;
            }
            recvPaused.store(false);
            continue;
        }
        const ssize_t got = ::recv(sock.load(), room, kRecvChunk, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                NetLog::error("recv_count == -1");
                close();
            }
            break;
        }
        if (got == 0) {
            close();
            break;
        }
        recvBuffer.FinishRecv(static_cast<unsigned>(got));
        committedBytes.fetch_add(static_cast<uint64_t>(got));
        if (recvBuffer.HavePacket()) {
            postMessage();  // nothing when one is pending; a later close comes behind it
        } else if (recvBuffer.HasBadHeader()) {
            // The stream is lost; the packets before the bad header were delivered already.
            close();
            break;
        }
    }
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

bool CNetEngine::Send(const char* packet, int len) {
    if (singleMode.load()) {
        singleGameSend(packet, len, false);
        return true;  // whatever the local server answers
    }
    return sendToServer(packet, len);
}

bool CNetEngine::sendToServer(const char* packet, int len) {
    if (state.load() != Connected) {
        return false;
    }
    if (len < 1) {
        return true;
    }
    if (packet == nullptr || len < static_cast<int>(PACKET_HEADER_LEN)) {
        return false;  // shorter than the header: nothing to stamp, nothing queued
    }
    if (static_cast<unsigned>(len) >= sendBuffer.GetSize()) {
        NetLog::error(tooLongText() + std::to_string(len));
        return false;
    }
    bool pushed = false;
    {
        std::lock_guard<std::mutex> lock(stageMutex);
        if (!cryptBuffer) {
            return false;
        }
        uint8_t* staged = cryptBuffer.get();
        const auto* in = reinterpret_cast<const uint8_t*>(packet);
        std::memcpy(staged, in, PACKET_HEADER_LEN);
        WritePacketLength(staged, len);
        const int payload = len - static_cast<int>(PACKET_HEADER_LEN);
        if (payload > 0) {
            if (encryptEnabled) {
                NetEncrypt::encrypt(in + PACKET_HEADER_LEN, staged + PACKET_HEADER_LEN, payload);
            } else {
                std::memcpy(staged + PACKET_HEADER_LEN, in + PACKET_HEADER_LEN,
                            static_cast<size_t>(payload));
            }
        }
        pushed = sendBuffer.Push(staged, static_cast<unsigned>(len));
    }
    if (!pushed) {
        // Back-pressure, not a broken link: everything accepted before still leaves.
        NetLog::error(bufferFullText() + sendBuffer.GetDebugInfo());
        return false;
    }
    queuedBytes.fetch_add(static_cast<uint64_t>(len));
    wakeWorker();
    return true;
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

void CNetEngine::update(float /*dt*/) {
    msgQueue.Run(1);
}

void CNetEngine::registerScriptHandler(int handler, NetEngineHandlerType type) {
    const auto it = handlers.find(type);
    if (it != handlers.end()) {
        const int old = it->second;
        handlers.erase(it);
        if (old != handler && handlerCaller != nullptr) {
            handlerCaller->release(old);
        }
    }
    handlers[type] = handler;
}

void CNetEngine::unregisterScriptHandler(NetEngineHandlerType type) {
    const auto it = handlers.find(type);
    if (it == handlers.end()) {
        return;
    }
    const int old = it->second;
    handlers.erase(it);
    if (handlerCaller != nullptr) {
        handlerCaller->release(old);
    }
}

int CNetEngine::getScriptHandler(NetEngineHandlerType type) const {
    const auto it = handlers.find(type);
    return it == handlers.end() ? -1 : it->second;
}

void CNetEngine::postConnect(bool ok) {
    postEvent([this, ok] { onConnect(ok); });
}

void CNetEngine::callHandler(NetEngineHandlerType type) {
    const int handler = getScriptHandler(type);
    if (handler != -1 && handlerCaller != nullptr) {
        handlerCaller->call(handler);
    }
}

void CNetEngine::onConnect(bool ok) {
    const int handler = getScriptHandler(TYPE_ONCONNECT);
    if (handler != -1 && handlerCaller != nullptr) {
        handlerCaller->call(handler, ok ? 1 : 0);
    }
    NetLog::debug(ok ? "onConnect 1" : "onConnect 0");
}

void CNetEngine::onClose() {
    callHandler(TYPE_ONCLOSE);
    NetLog::debug("onDisconnect");
}

void CNetEngine::onMessage() {
    deliverMessages(0);
}

// What message event `seq` may deliver: the bytes received when a later event sealed it, or,
// while it is the newest event, everything received so far. 0 is never a queued event's seq.
uint64_t CNetEngine::messageLimit(uint32_t seq) {
    std::lock_guard<std::mutex> lock(eventMutex);
    if (seq == 0 || (messageOpen && seq == messageSeq)) {
        return committedBytes.load();
    }
    return messageLimits[seq % kMessageLimits];
}

// Hands the scripts every complete packet within the event's limit, also those that arrive
// while it runs, up to batchBytes in one frame; what is left gets an event of its own.
void CNetEngine::deliverMessages(uint32_t seq) {
    const uint64_t stops = stopCount.load();
    const uint64_t cap = consumedBytes + batchBytes;
    while (recvBuffer.HavePacket()) {
        unsigned n = 0;
        uint8_t* packet = recvBuffer.Front(n);
        if (packet == nullptr || consumedBytes + n > std::min(cap, messageLimit(seq))) {
            break;
        }
        if (encryptEnabled && n != PACKET_HEADER_LEN) {
            NetEncrypt::decrypt(packet + PACKET_HEADER_LEN, packet + PACKET_HEADER_LEN,
                                static_cast<int>(n - PACKET_HEADER_LEN));
        }
        PacketBase header = ReadPacketHeader(packet);
        if (header.type == PACKET_TYPE_HEARTBEAT_REPLY) {
            handleHeartBeat(&header);
        } else {
            const int handler = getScriptHandler(TYPE_ONMESSAGE);
            if (handler != -1 && handlerCaller != nullptr) {
                handlerCaller->call(handler, reinterpret_cast<const char*>(packet),
                                    static_cast<int>(n), static_cast<int>(n));
            }
        }
        if (stopCount.load() != stops) {
            return;  // the handler stopped (or restarted) the connection: the batch ends here
        }
        recvBuffer.PopPacket();
        consumedBytes += n;
        if (recvPaused.load()) {
            wakeWorker();  // room again: the worker reads on
        }
    }
    {
        std::lock_guard<std::mutex> lock(eventMutex);
        if (messageOpen && seq == messageSeq) {
            messageOpen = false;
        }
    }
    // Complete packets the worker saw while this event was open wait for no further read.
    if (seq != 0 && recvBuffer.HavePacket()) {
        postMessage();
    }
    // Good packets may have stood in front of a corrupt header that the worker cannot see.
    if (recvBuffer.HasBadHeader()) {
        close();
    }
}

void CNetEngine::onNetLower() {
    callHandler(TYPE_ONNETLOWER);
    NetLog::debug("onNetLower");
}

void CNetEngine::onNetClose() {
    callHandler(TYPE_ONNETCLOSE);
    NetLog::debug("onNetClose");
}

void CNetEngine::onNotify(int code) {
    const int handler = getScriptHandler(TYPE_ONNOTIFY);
    if (handler != -1 && handlerCaller != nullptr) {
        handlerCaller->call(handler, code, state.load());
    }
}

void CNetEngine::SingleRunOnce(float /*dt*/) {
    if (singleMode.load() && singleGame != nullptr) {
        singleGame->runOnce();
    }
}

bool CNetEngine::Send_sg(const char* packet, int len) {
    singleGameSend(packet, len, true);
    return true;
}

bool CNetEngine::StopSingleGame() {
    return singleGame != nullptr && singleGame->stop();
}

// The local server gets its own copy with the length field stamped; packets to it are never
// enciphered.
bool CNetEngine::singleGameSend(const char* packet, int len, bool request) {
    if (singleGame == nullptr || len < 0 || (packet == nullptr && len > 0)) {
        return false;
    }
    std::string copy(packet != nullptr ? packet : "", static_cast<size_t>(len));
    if (len >= static_cast<int>(PACKET_LENGTH_OFFSET + 4)) {
        WritePacketLength(reinterpret_cast<uint8_t*>(&copy[0]), len);
    }
    const unsigned n = static_cast<unsigned>(len);
    return request ? singleGame->req(copy.data(), n) : singleGame->sendToSrv(copy.data(), n);
}

void CNetEngine::onSingleGameMessage(const char* data, int len) {
    const int handler = getScriptHandler(TYPE_ONMESSAGE);
    if (handler == -1 || handlerCaller == nullptr || len < 0 || (data == nullptr && len > 0)) {
        return;
    }
    handlerCaller->call(handler, data != nullptr ? data : "", len, len);
}

}  // namespace zelframe
