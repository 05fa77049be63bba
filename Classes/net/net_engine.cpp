/*
 * Runs one TCP connection for the scripts. A worker thread polls the non-blocking socket, moves
 * bytes between it and two buffers and sends heartbeats; what the scripts must hear is queued in
 * msgQueue and delivered from update() on the scheduler. ioMutex keeps the worker's pass apart
 * from Start and close, while stageMutex guards the scratch buffer in which outgoing packets are
 * built. Init must succeed before packets can flow, and Start opens a connection only from Idle.
 * In single-player mode Send goes to the local server instead of the socket.
 */
#include "net/net_engine.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/core/MainLoop.h"
#include "net/InitNetWork.h"
#include "net/NetEncrypt.h"
#include "net/NetLog.h"
#include "net/Tools.h"
#include "net/Utf8ToGb2312.h"

namespace zelframe {
namespace {

// Constructed when the library loads, before any connection can write.
const InitNetWork g_initNetWork;

// Pause between passes while a connection is open or opening. A pass makes at most one recv and
// one send, so this also bounds throughput.
constexpr int kBusyPassMs = 30;
// Upper limit only: wakeWorker() cuts the wait short.
constexpr int kIdlePassMs = 500;
constexpr int kHeartbeatIntervalSec = 14;
// Both limits count seconds since the last heartbeat reply. With a heartbeat every 15 s, the link
// is reported weak at 31 s and dropped at 76 s.
constexpr int kWeakLinkSec = 30;
constexpr int kHeartbeatTimeoutSec = 75;
constexpr int kHeartbeatLen = 16;
// Linux errno values, compared with what SO_ERROR returns.
constexpr int kEinProgress = 115;
constexpr int kConnRefused = 111;

// Not a counted reference by itself: create() takes the reference, and the destructor clears the
// pointer.
CNetEngine* g_instance = nullptr;

engine::Scheduler& scheduler() {
    return engine::MainLoop::getInstance().getScheduler();
}

// The two texts with Chinese words travel in GBK, converted once from their UTF-8 source.
const std::string& tooLongText() {
    // A function-local static is initialised once even if two threads get here together.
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
    // Checked first so that no string is built while logging is off.
    if (!NetLog::enabled()) {
        return;
    }
    NetLog::debug(std::string(what) + std::to_string(value) + " ;handleEvents(); File:" + __FILE__ +
                  " Line:" + std::to_string(line));
}

}  // namespace

// One lambda per event holding only `this`, so the queued function needs no heap block.
template <void (CNetEngine::*Event)()>
void CNetEngine::post() {
    msgQueue.PushMsgFun([this] { (this->*Event)(); });
}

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

// SingleRunOnce stays scheduled for the object's whole life, unlike update(), which comes and goes
// with Init and UnInit. It does nothing until single mode is on and a local server is installed.
CNetEngine::CNetEngine() {
    singleRunId =
        scheduler().schedule([this](float dt) { SingleRunOnce(dt); }, this, 0.0f, 0, false);
}

// The order matters: the exit flag and close() end the worker's work, and the join must come
// before any member dies, because destroying a joinable std::thread terminates the process. Only
// then are the script handlers given back.
CNetEngine::~CNetEngine() {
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
}

// Starts the worker, allocates the staging buffer and schedules update(). A second call without
// UnInit changes nothing.
bool CNetEngine::Init() {
    if (inited) {
        return true;
    }
    // Must precede the thread start: UnInit leaves the flag set, and run() would return at once.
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

// The caller must have set exitFlag, or the join never returns. Without the wake it could wait out
// a 500 ms idle sleep. The joinable test lets the destructor follow UnInit.
void CNetEngine::stopWorker() {
    wakeWorker();
    if (worker.joinable()) {
        worker.join();
    }
}

void CNetEngine::sleepWorker(int ms) {
    std::unique_lock<std::mutex> lock(wakeMutex);
    // The predicate absorbs spurious wakeups and also catches a wake requested before the wait
    // began.
    wakeCv.wait_for(lock, std::chrono::milliseconds(ms),
                    [this] { return wakeRequested || exitFlag.load(); });
    wakeRequested = false;
}

void CNetEngine::wakeWorker() {
    std::lock_guard<std::mutex> lock(wakeMutex);
    wakeRequested = true;
    wakeCv.notify_all();
}

// Begins a connection attempt. It returns the descriptor, -1 if no attempt could be made (no event
// is queued then, so the caller must check), or 0 in single-player mode or when not Idle. A
// descriptor does not mean connected: that arrives later through onConnect.
int CNetEngine::Start(const char* hostName, int portNumber, int timeoutSec) {
    if (singleMode.load()) {
        scheduler().resumeTarget(this);
        return 0;
    }
    if (state.load() != Idle) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(ioMutex);
    // Events and bytes left from the previous connection must not reach the new one.
    msgQueue.ClearMsg();
    recvBuffer.Reset();
    sendBuffer.Reset();
    NetLog::debug("CNetEngine::Start()");
    close();
    connectTimeoutSec.store(timeoutSec);
    netLowerNotified.store(false);
    // Set before the state becomes Connecting, since the worker measures the timeout from it.
    connectStartSec.store(Tools::getCurrTimeSec());
    scheduler().resumeTarget(this);
    host = hostName != nullptr ? hostName : "";
    port = portNumber;
    if (NetLog::enabled()) {
        NetLog::debug("start connect: " + host + ":" + std::to_string(port));
    }
    const int s =
        connect(hostName, static_cast<unsigned>(portNumber), static_cast<unsigned>(timeoutSec));
    if (s == -1) {
        state.store(Idle);
        engine::log("error socket connect");
        return -1;
    }
    // The socket is stored before the state, so a pass that sees Connecting also finds a
    // descriptor.
    sock.store(s);
    state.store(Connecting);
    wakeWorker();  // the connect result shows on the next pass, not after an idle sleep
    return s;
}

// close() queues an onClose, and ClearMsg then drops it, so scripts hear nothing of a deliberate
// stop. The pause holds back update() and SingleRunOnce until Start resumes them.
void CNetEngine::Stop() {
    NetLog::debug("CNetEngine::Stop()");
    close();
    msgQueue.ClearMsg();
    scheduler().pauseTarget(this);
}

// Resolves the host and starts a connect to its first IPv4 or IPv6 address; further addresses are
// not tried. The lookup blocks the calling thread. Returns the descriptor, owned by the caller, or
// -1.
int CNetEngine::connect(const char* hostName, unsigned portNumber, unsigned /*timeout*/) {
    if (hostName == nullptr) {
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    const int rc = getaddrinfo(hostName, nullptr, &hints, &results);
    if (rc != 0) {
        std::printf("getaddrinfo err. errinfo:%s\n", gai_strerror(rc));
        std::fflush(stdout);
        return -1;
    }
    const addrinfo* chosen = nullptr;
    for (const addrinfo* ai = results; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET || ai->ai_family == AF_INET6) {
            chosen = ai;
            break;
        }
    }
    if (chosen == nullptr) {
        freeaddrinfo(results);
        return -1;
    }
    const int family = chosen->ai_family;
    sockaddr_storage peer{};
    socklen_t peerLen = 0;
    // Only the low 16 bits count: 65616 would become port 80.
    const auto netPort = htons(static_cast<uint16_t>(portNumber & 0xFFFFu));
    if (family == AF_INET) {
        sockaddr_in in4{};
        // The address is copied out so the result list can be freed before the socket is made.
        std::memcpy(&in4, chosen->ai_addr, sizeof in4);
        in4.sin_port = netPort;
        std::memcpy(&peer, &in4, sizeof in4);
        peerLen = sizeof in4;
    } else {
        sockaddr_in6 in6{};
        std::memcpy(&in6, chosen->ai_addr, sizeof in6);
        in6.sin6_port = netPort;
        in6.sin6_flowinfo = 0;
        in6.sin6_scope_id = 0;
        std::memcpy(&peer, &in6, sizeof in6);
        peerLen = sizeof in6;
    }
    freeaddrinfo(results);

    const int s = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0) {
        return -1;
    }
    // Must come before connect(), which would otherwise block until the peer answers.
    setNoBlocking(s, true);
    // Small packets such as heartbeats leave at once instead of waiting to be merged.
    setNoDelay(s, true);
    // "In progress" is the normal outcome; real errors show in the readiness poll.
    (void)::connect(s, reinterpret_cast<const sockaddr*>(&peer), peerLen);
    return s;
}

int CNetEngine::setNoBlocking(int fd, bool on) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) {
        return flags;
    }
    // Changes one bit of the flags just read, so the others survive.
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags);
}

void CNetEngine::setNoDelay(int fd, bool on) {
    const int value = on ? 1 : 0;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

// Worker loop. It runs until exitFlag is set, and each pass handles either a pending connect or a
// live connection.
void CNetEngine::run() {
    for (;;) {
        if (exitFlag.load()) {
            NetLog::debug("NetEngine::run() end");
            return;
        }
        passCount.fetch_add(1);
        if (state.load() == Idle) {
            sleepWorker(kIdlePassMs);
            continue;
        }
        {
            std::lock_guard<std::recursive_mutex> lock(ioMutex);
            // Read again under the lock, because another thread may have closed the connection
            // since the Idle test.
            const int current = state.load();
            if (current == Connecting) {
                const int elapsed = Tools::getCurrTimeSec() - connectStartSec.load();
                // Strictly greater: with a timeout of 10, the attempt fails at 11 elapsed seconds.
                if (elapsed > connectTimeoutSec.load()) {
                    if (NetLog::enabled()) {
                        NetLog::debug("NetEngine::connect()" + std::to_string(elapsed));
                    }
                    // This closes the socket, so the handleEvents() below finds -1 and returns.
                    handleConnect(false);
                }
                handleEvents();
            } else if (current == Connected) {
                handleEvents();
                sendHeartBeat();
                // Taken over only by a live connection, so it never leaks into the next one.
                if (state.load() == Connected && waitRequest.exchange(false)) {
                    // sendHeartBeat() has already run in this pass, so the probe goes out on the
                    // next one.
                    waitState.store(WAIT_ARMED);
                }
            }
        }
        // Outside the lock, so Start and close() need not wait for the sleep.
        sleepWorker(kBusyPassMs);
    }
}

bool CNetEngine::peerConnected(int fd) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
}

// One poll of the socket. While connecting, writability decides the outcome; once connected, it
// drives receiving and sending. Callers hold ioMutex.
void CNetEngine::handleEvents() {
    const int s = sock.load();
    if (s == -1) {
        return;
    }
    // poll rather than select: descriptors above FD_SETSIZE stay safe. Exceptional means
    // urgent data, as with select.
    pollfd pfd{};
    pfd.fd = s;
    pfd.events = POLLIN | POLLOUT | POLLPRI;
    // 100,000 ns, so the poll holds the lock for about 0.1 ms when nothing happens.
    const timespec wait{0, 100 * 1000};
    const int rc = ppoll(&pfd, 1, &wait, nullptr);
    if (rc == 0) {
        return;
    }
    if (rc < 0) {
        logPollLine("select error:", errno, __LINE__);
        return;
    }
    // Hang-up and error count as readable so that recv() reports them and handleRecv() closes.
    const bool readable = (pfd.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    // An error counts as writable so that a failed connect reaches the SO_ERROR check.
    const bool writable = (pfd.revents & (POLLOUT | POLLERR)) != 0;
    if ((pfd.revents & POLLPRI) != 0) {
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
            // Receiving may close the connection; handleSend() checks the state again for that
            // reason.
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
        // Neither zero nor a known errno, so it is treated as a failed connect.
        pending = -1;
    }
    if (pending == 0 || pending == kEinProgress) {
        // A refused socket reports error 0 on the polls after the first; only a socket that
        // has a peer is connected.
        if (peerConnected(s)) {
            handleConnect(true);
        }
        return;
    }
    logPollLine("socket error2:", pending, __LINE__);
    // A refusal does not end the attempt here: the state stays Connecting until run() sees the
    // timeout and reports the failure. With a timeout of 10, scripts learn of it after about 11 s.
    if (pending != kConnRefused) {
        handleConnect(false);
    }
}

void CNetEngine::handleSend() {
    if (state.load() != Connected) {
        return;
    }
    unsigned n = 0;
    const uint8_t* run = sendBuffer.Front(n);
    if (run == nullptr || n == 0) {
        return;
    }
    // MSG_NOSIGNAL turns a write to a broken connection into an error return instead of SIGPIPE.
    const ssize_t sent = ::send(sock.load(), run, n, MSG_NOSIGNAL);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        return;
    }
    if (sent <= 0) {
        NetLog::error("send_count == 0");
        close();
        return;
    }
    // Removes only what the kernel took: if 600 of 1000 bytes were sent, 400 stay for the next
    // pass.
    sendBuffer.FinishSend(static_cast<unsigned>(sent));
}

void CNetEngine::handleRecv() {
    if (state.load() != Connected) {
        return;
    }
    uint8_t* room = recvBuffer.OpenForRecv(kRecvChunk);
    // Nothing is read without room; the bytes wait in the kernel until a later pass.
    if (room == nullptr) {
        return;
    }
    const ssize_t got = ::recv(sock.load(), room, kRecvChunk, 0);
    if (got < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        }
        NetLog::error("recv_count == -1");
        close();
        return;
    }
    // Zero means that the peer has ended its side of the stream.
    if (got == 0) {
        close();
        return;
    }
    recvBuffer.FinishRecv(static_cast<unsigned>(got));
    if (recvBuffer.HavePacket()) {
        // Several events may be queued for the same packets; onMessage() drains all that are
        // complete, so a later one may find none.
        post<&CNetEngine::onMessage>();
    } else if (recvBuffer.HasBadHeader()) {
        // A length below the header can never complete; the stream is lost.
        close();
    }
}

// Settles an attempt once: repeated results are ignored. On failure close() queues onClose before
// onConnect(false) is queued.
void CNetEngine::handleConnect(bool ok) {
    const int current = state.load();
    if ((ok && current == Connected) || (!ok && current == Idle)) {
        return;
    }
    NetLog::debug(ok ? "CNetEngine handleConnect 1" : "CNetEngine handleConnect 0");
    const int now = Tools::getCurrTimeSec();
    // Both timers start now, so the first regular heartbeat is due after 15 s and silence is not
    // counted from an older connection.
    lastHeartbeatSendSec.store(now);
    if (ok) {
        lastHeartbeatReplySec.store(now);
        state.store(Connected);
    } else {
        close();
    }
    postConnect(ok);
}

// Safe to repeat: without an open connection it returns, so onClose is queued once per connection.
// The mutex is recursive because the worker calls this while already holding it.
void CNetEngine::close() {
    std::lock_guard<std::recursive_mutex> lock(ioMutex);
    const int s = sock.load();
    if (state.load() == Idle || s == -1) {
        return;
    }
    ::close(s);
    sock.store(-1);
    post<&CNetEngine::onClose>();
    netLowerNotified.store(false);
    // A timed-out probe must not end the next connection.
    waitState.store(WAIT_NONE);
    state.store(Idle);
}

bool CNetEngine::Send(const char* packet, int len) {
    if (singleMode.load()) {
        singleGameSend(packet, len, false);
        return true;  // whatever the local server answers
    }
    return sendToServer(packet, len);
}

// True means queued, not delivered; a length below 1 also gives true with nothing queued. A full
// send buffer closes the connection.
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
    // A packet exactly as long as the buffer is refused too.
    if (static_cast<unsigned>(len) >= sendBuffer.GetSize()) {
        NetLog::error(tooLongText() + std::to_string(len));
        return false;
    }
    bool pushed = false;
    {
        // Scripts and the heartbeat both send. Holding the lock from staging through Push keeps
        // one packet from overwriting another.
        std::lock_guard<std::mutex> lock(stageMutex);
        if (!cryptBuffer) {
            return false;
        }
        uint8_t* staged = cryptBuffer.get();
        const auto* in = reinterpret_cast<const uint8_t*>(packet);
        std::memcpy(staged, in, PACKET_HEADER_LEN);
        // Replaces whatever length the caller wrote, in the copy only.
        WritePacketLength(staged, len);
        const int payload = len - static_cast<int>(PACKET_HEADER_LEN);
        if (payload > 0) {
            if (encryptEnabled) {
                // The header stays unenciphered, so the receiver can read the length before
                // deciphering.
                NetEncrypt::encrypt(in + PACKET_HEADER_LEN, staged + PACKET_HEADER_LEN, payload);
            } else {
                std::memcpy(staged + PACKET_HEADER_LEN, in + PACKET_HEADER_LEN,
                            static_cast<size_t>(payload));
            }
        }
        pushed = sendBuffer.Push(staged, static_cast<unsigned>(len));
    }
    // Handled after stageMutex is released: close() takes ioMutex, and the heartbeat takes the two
    // in the opposite order, so closing under stageMutex could deadlock.
    if (!pushed) {
        NetLog::error(bufferFullText() + sendBuffer.GetDebugInfo());
        close();
        return false;
    }
    return true;
}

// Judges the link by its silence, then sends a heartbeat if one is due or a probe was asked for.
// In the background it neither sends nor times out.
void CNetEngine::sendHeartBeat() {
    std::lock_guard<std::recursive_mutex> lock(ioMutex);
    if (state.load() != Connected || backgroundRun.load()) {
        return;
    }
    const int now = Tools::getCurrTimeSec();
    const int silence = now - lastHeartbeatReplySec.load();
    if (silence > kHeartbeatTimeoutSec) {
        NetLog::debug("[NetEngine] heartbeat timeout");
        // Queued ahead of the onClose that close() adds.
        post<&CNetEngine::onNetClose>();
        close();
        return;
    }
    if (silence > kWeakLinkSec) {
        // The exchange lets onNetLower through once per weak spell; a fresh reply clears the flag
        // below.
        if (!netLowerNotified.exchange(true)) {
            post<&CNetEngine::onNetLower>();
        }
    } else {
        netLowerNotified.store(false);
    }
    bool probeNow = false;
    int armed = WAIT_ARMED;
    // Moving from armed to probing sends a heartbeat now, whatever the interval. With waitSeconds
    // at 5, a probe sent at second 100 and still unanswered at 106 closes the connection.
    if (waitState.compare_exchange_strong(armed, WAIT_PROBING)) {
        probeNow = true;
    } else if (waitState.load() == WAIT_PROBING &&
               now - lastHeartbeatSendSec.load() > waitSeconds.load()) {
        NetLog::debug("[NetEngine] net waiting timeout");
        post<&CNetEngine::onNetClose>();
        close();
        return;
    }
    // Sent at second 0, the next is held back through 14 and leaves at 15.
    if (!probeNow && now - lastHeartbeatSendSec.load() <= kHeartbeatIntervalSec) {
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

// Counts as a sign of life: it restarts the silence count and ends a running probe. An armed probe
// stays armed, since its heartbeat has not been sent yet. The argument is unused and may be null.
void CNetEngine::handleHeartBeat(PacketBase* /*reply*/) {
    NetLog::debug("[NetEngine::handleHeartBeat] recv heartbeat");
    lastHeartbeatReplySec.store(Tools::getCurrTimeSec());
    int probing = WAIT_PROBING;
    waitState.compare_exchange_strong(probing, WAIT_NONE);
}

void CNetEngine::startNetDisconnectWaiting() {
    NetLog::debug("startNetDisconnectWaiting");
    // Only a request; the worker arms the probe during a pass on a live connection.
    waitRequest.store(true);
}

void CNetEngine::SetBackgroudRun(bool background) {
    backgroundRun.store(background);
    if (!background) {
        // Stands in for a reply, so that time in the background is not taken for silence. After 80
        // s away, sendHeartBeat() would otherwise exceed the 75 s limit and close.
        handleHeartBeat(nullptr);
        sendHeartBeat();
    }
}

void CNetEngine::update(float /*dt*/) {
    msgQueue.Run(1);
}

// Takes over the handler id: the engine releases it when it is replaced, unregistered or the
// engine is destroyed.
void CNetEngine::registerScriptHandler(int handler, NetEngineHandlerType type) {
    const auto it = handlers.find(type);
    if (it != handlers.end()) {
        const int old = it->second;
        handlers.erase(it);
        // Registering the same id again must not release it, as it stays in use.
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

// Returns -1 when none is registered, so -1 cannot serve as a handler id.
int CNetEngine::getScriptHandler(NetEngineHandlerType type) const {
    const auto it = handlers.find(type);
    return it == handlers.end() ? -1 : it->second;
}

void CNetEngine::postConnect(bool ok) {
    msgQueue.PushMsgFun([this, ok] { onConnect(ok); });
}

void CNetEngine::callHandler(NetEngineHandlerType type) {
    // Looked up at delivery, so a handler changed after the event was queued is the one that
    // counts.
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

// Drains every complete packet: deciphers it in place, keeps heartbeat replies for the engine and
// passes the rest to the scripts.
void CNetEngine::onMessage() {
    while (recvBuffer.HavePacket()) {
        unsigned n = 0;
        uint8_t* packet = recvBuffer.Front(n);
        if (packet == nullptr) {
            break;
        }
        // A packet of header length alone has no payload to decipher.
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
        // Comes after the handler call, because packet points into recvBuffer.
        recvBuffer.PopPacket();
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
        // Passes the state as it is at the time of the call.
        handlerCaller->call(handler, code, state.load());
    }
}

void CNetEngine::SingleRunOnce(float /*dt*/) {
    if (singleMode.load() && singleGame != nullptr) {
        singleGame->runOnce();
    }
}

// Goes to the local server whatever singleMode says and asks for an answer at once. The result is
// true even if no server is installed.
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
    // A null packet is accepted only with length 0, which sends an empty one.
    if (singleGame == nullptr || len < 0 || (packet == nullptr && len > 0)) {
        return false;
    }
    std::string copy(packet != nullptr ? packet : "", static_cast<size_t>(len));
    // Packets too short to hold the four-byte length field go out unstamped.
    if (len >= static_cast<int>(PACKET_LENGTH_OFFSET + 4)) {
        WritePacketLength(reinterpret_cast<uint8_t*>(&copy[0]), len);
    }
    const unsigned n = static_cast<unsigned>(len);
    return request ? singleGame->req(copy.data(), n) : singleGame->sendToSrv(copy.data(), n);
}

// Delivers to the same handler as network packets, but directly: no queue, no deciphering and no
// filtering of heartbeat replies.
void CNetEngine::onSingleGameMessage(const char* data, int len) {
    const int handler = getScriptHandler(TYPE_ONMESSAGE);
    if (handler == -1 || handlerCaller == nullptr || len < 0 || (data == nullptr && len > 0)) {
        return;
    }
    handlerCaller->call(handler, data != nullptr ? data : "", len, len);
}

}  // namespace zelframe
