#pragma once

#include <sys/socket.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/RefCounted.h"
#include "engine/core/Scheduler.h"
#include "net/NetMessgeMg.h"
#include "net/PacketBase.h"
#include "net/RecvBuffer.h"
#include "net/ScriptHandlerCaller.h"
#include "net/SendBuffer.h"
#include "net/SingleGameLink.h"

namespace zelframe {

/// Payload of the client's heartbeat packet.
constexpr int32_t HEARTBEAT_PAYLOAD = 10018;

/// The game's one connection to the game server: a TCP socket owned by a network worker thread,
/// ring buffers between that thread and the main thread, a heartbeat that watches the link, and
/// connection events delivered to script handlers on the main thread, one per frame.
class CNetEngine : public engine::RefCounted {
public:
    /// Kinds of script handler, one per event. Any int is accepted as a type (scripts pass
    /// any number), so the enumeration has int's range.
    enum NetEngineHandlerType : int {
        TYPE_ONCONNECT = 1,   ///< connect result: one integer, 1 connected, 0 failed
        TYPE_ONCLOSE = 2,     ///< connection closed
        TYPE_ONMESSAGE = 3,   ///< one received packet: its bytes, then its length
        TYPE_ONNETLOWER = 4,  ///< weak link: 31 seconds without a heartbeat reply
        TYPE_ONNETCLOSE = 5,  ///< link lost; onClose follows
        TYPE_ONNOTIFY = 6,    ///< notification: a code, then the connection state
    };

    /// Connection states.
    enum State { Idle = 0, Connecting = 1, Connected = 2 };

    /// Disconnect-waiting states.
    enum WaitState { WAIT_NONE = 0, WAIT_ARMED = 1, WAIT_PROBING = 2 };

    /// Capacity of the send buffer; a packet must be shorter.
    static constexpr unsigned kSendBufferSize = 32768;
    /// Capacity of the receive buffer: what one frame can take in, 15 MB/s at 30 frames a
    /// second; a packet must be shorter.
    static constexpr unsigned kRecvBufferSize = 512 * 1024;
    /// Bytes one socket read may take.
    static constexpr unsigned kRecvChunk = 1024;
    /// Longest Start waits for a host name to resolve before leaving it to the worker.
    static constexpr int kQuickLookupMs = 5;
    /// Most name lookups one engine has running at once; a Start that finds them all busy
    /// starts none and ends as a lookup that outlasts the time limit does.
    static constexpr int kMaxLookups = 2;

    /// Turns a host name into its first IPv4 or IPv6 address: getaddrinfo's code (0 on
    /// success), and on success `len` 0 when there is no such address. Runs on a lookup thread
    /// of its own and may take as long as it likes.
    using Resolver =
        std::function<int(const std::string& host, sockaddr_storage& addr, socklen_t& len)>;
    /// The system resolver (getaddrinfo, any family, stream sockets).
    static int systemResolve(const std::string& host, sockaddr_storage& addr, socklen_t& len);

    /// The process's engine, constructed and initialised on the first call; null when Init
    /// fails (a later call tries again). Main thread.
    static CNetEngine* create();

    /// An engine that is not yet initialised; registers the per-frame single-player step.
    /// The game uses create(); tests make their own and release them.
    CNetEngine();
    /// The same with a receive buffer of `recvBufferSize` bytes instead of kRecvBufferSize (a
    /// benchmark compares the original 128 KiB).
    explicit CNetEngine(unsigned recvBufferSize);
    /// Ends the worker, closes the socket, removes the per-frame callbacks and releases the
    /// script handlers. Main thread.
    ~CNetEngine() override;

    /// Starts the network worker thread and per-frame delivery; true when both run.
    bool Init();
    /// Stops the worker (closing any connection) and per-frame delivery.
    void UnInit();

    /// Begins connecting to host:port within timeoutSec seconds, never blocking for more than
    /// a few milliseconds. Returns the socket, -1 when the host fails to resolve within
    /// kQuickLookupMs, no socket can be made or no worker runs (no event), 0 when a connection is
    /// already in progress or up (nothing changes) or in single-player mode. A lookup that fails
    /// later, or outlasts the time limit, ends as a failed connect does: onClose, then
    /// onConnect(0).
    int Start(const char* host, int port, int timeoutSec);
    /// Drops the connection, discards undelivered events and pauses this engine's per-frame
    /// callbacks until the next Start.
    void Stop();
    /// Queues one whole packet of `len` bytes (header included) for the server; the engine
    /// stamps `len` into the length field and enciphers the payload of what it sends, leaving
    /// `packet` as it is. False, with nothing queued and the connection kept, when not
    /// connected, when len is 1 to 11 or 32768 or more, or when the send buffer has no room
    /// for it (back-pressure: everything accepted before still leaves). len 0 (or less) is true
    /// and sends nothing. In single-player mode the stamped copy goes to the
    /// local server's queue instead, and the result is true.
    bool Send(const char* packet, int len);
    /// Whether the connection is up.
    bool isConnected() const { return state.load() == Connected; }
    /// Asks for a probe heartbeat now and a drop if no reply comes within the waiting time.
    void startNetDisconnectWaiting();
    /// Sets the disconnect-waiting limit in seconds (default 5).
    void setNetDisconnectWaitingTime(int seconds);
    /// Suspends (true) or resumes (false) heartbeats and link checks; on resuming the silence
    /// clock restarts and a due heartbeat leaves at once. Main thread.
    void SetBackgroudRun(bool background);
    /// Whether the application is in the background, as last set.
    bool IsBackgroudRun() const { return backgroundRun.load(); }

    /// Sets how host names are resolved (the system resolver when empty); before Start.
    void setResolver(Resolver how) { resolver = std::move(how); }
    /// Sets how long Start waits for a lookup before leaving it to the worker (kQuickLookupMs
    /// unless set). A test whose resolver answers at once raises it, so that answer counts as
    /// quick however slowly the lookup thread gets going; Start still returns on the answer.
    void setQuickLookupMs(int ms) { quickLookupMs.store(ms); }

    /// Stores `handler` for `type`, releasing the one it replaces.
    void registerScriptHandler(int handler, NetEngineHandlerType type);
    /// Removes and releases the handler of `type`, if any.
    void unregisterScriptHandler(NetEngineHandlerType type);
    /// The handler of `type`, or -1.
    int getScriptHandler(NetEngineHandlerType type) const;
    /// Sets who calls script handlers (not owned; null calls nothing). Main thread.
    void setScriptHandlerCaller(ScriptHandlerCaller* caller) { handlerCaller = caller; }

    /// Calls the notification handler with `code` and the connection state.
    void onNotify(int code);

    /// Switches single-player mode; nothing else happens at that moment.
    void SetSingleModeRun(bool on) { singleMode.store(on); }
    /// Whether single-player mode is on.
    bool IsSingleModeRun() const { return singleMode.load(); }
    /// Hands a packet, its length field stamped with `len`, to the local server's immediate
    /// answer, whatever the mode. Always true (nothing is handed over when len < 0).
    bool Send_sg(const char* packet, int len);
    /// Stops the local server's game; its answer, false without a local server.
    bool StopSingleGame();
    /// Delivers a packet from the local server to the message handler at once: not queued,
    /// not deciphered, not filtered. Main thread.
    void onSingleGameMessage(const char* data, int len);
    /// Sets how the local server is reached (not owned; null reaches nothing). Main thread.
    void setSingleGameLink(SingleGameLink* link) { singleGame = link; }

    /// The connection state (Idle, Connecting, Connected).
    int getState() const { return state.load(); }
    /// The disconnect-waiting state.
    int getWaitState() const { return waitState.load(); }
    /// Number of worker passes begun so far; a pass that begins after a change sees it.
    uint64_t getWorkerPassCount() const { return passCount.load(); }
    /// Wakes the worker as often as needed and waits until `n` passes that began after this
    /// call have run their clock checks, so n >= 2 means a whole pass (socket work included)
    /// saw the state at the call. False after `timeout` or without a worker. Any thread but
    /// the worker.
    bool awaitWorkerPasses(unsigned n, std::chrono::milliseconds timeout);
    /// Times the worker's wait has ended so far, whatever ended it: a socket event, a wake-up,
    /// a timer rule coming due or the idle wait running out.
    uint64_t getWorkerWakeupCount() const { return wakeups.load(); }
    /// Writes to the worker's wake-up descriptor so far (a wake-up already on its way is not
    /// written again).
    uint64_t getWakeWriteCount() const { return wakeWrites.load(); }
    /// Name lookups of this engine still running.
    int getLookupsInFlight() const { return lookupsRunning->load(); }
    /// Caps the worker's wait while connecting or connected at `ms` (0, the default, leaves it
    /// to the timer rules). 30 gives the fixed passes of earlier versions, the benchmarks'
    /// anchor.
    void setWaitCapMs(int ms) { waitCapMs.store(ms); }
    /// Test seam: runs on the worker each time it has drained its wake-up descriptor, before
    /// it clears the pending flag. Set while no worker runs.
    void setWakeDrainHookForTesting(std::function<void()> hook) { wakeDrainHook = std::move(hook); }
    /// Bytes Send queued for the server since the last Start, heartbeats included.
    uint64_t getQueuedByteCount() const { return queuedBytes.load(); }
    /// Bytes read from the server since the last Start.
    uint64_t getReceivedByteCount() const { return committedBytes.load(); }
    /// Whether a worker thread is running.
    bool hasWorker() const { return worker.joinable(); }
    /// Number of events waiting for delivery.
    size_t pendingEventCount() const { return msgQueue.Size(); }

private:
    struct Lookup;

    // Main thread: connecting, per-frame delivery and the events it runs.

    /// Resolves host and starts a non-blocking, no-delay connect to the first IPv4 or IPv6
    /// address; the socket, or -1 with the reason in `err` (left empty when there is nothing
    /// to say). A lookup still running after kQuickLookupMs is left to the worker, which
    /// connects the returned socket once the answer comes. `timeout` is not used here (run
    /// enforces it).
    int connect(const char* host, unsigned port, unsigned timeout, std::string* err);
    /// Per-frame delivery: runs one queued event.
    void update(float dt);
    /// Per-frame single-player step (registered by the constructor).
    void SingleRunOnce(float dt);
    /// Records a heartbeat reply (restarts the silence clock, ends a probe); `reply` is unread.
    void handleHeartBeat(PacketBase* reply);
    /// Event: connect result.
    void onConnect(bool ok);
    /// Event: connection closed.
    void onClose();
    /// Event: hands every complete received packet to the message handler, in order; a Stop
    /// from a handler ends the batch.
    void onMessage();
    /// Event: weak link.
    void onNetLower();
    /// Event: link lost.
    void onNetClose();
    uint64_t messageLimit(uint32_t seq);
    void deliverMessages(uint32_t seq);
    void callHandler(NetEngineHandlerType type);
    bool singleGameSend(const char* packet, int len, bool request);

    // Worker thread only.

    /// The worker loop: waits on the socket, the wake-up descriptor and the timer descriptor,
    /// which is set to the next moment a heartbeat, link or connect-limit rule can act (500 ms
    /// while idle); Send, Stop, UnInit and every change to those rules' inputs wake it.
    void run();
    /// Sets the timer for this pass's wait and returns the poll timeout (-1: none). ioMutex.
    int armWait();
    /// Reads the wake-up descriptor, then clears the pending flag.
    void drainWakeups();
    /// What follows from the socket's readiness `revents` in one pass.
    void handleEvents(short revents);
    /// Writes the send buffer until it is empty or the socket would block.
    void handleSend();
    /// Reads until the socket would block or the receive buffer is full.
    void handleRecv();
    /// Records a connect result and posts onConnect (after onClose when it failed).
    void handleConnect(bool ok);
    short pollEvents();
    void checkReceiveRoom();
    void finishLookup();

    // Either thread.

    /// The periodic heartbeat and the weak-link, timeout and waiting checks: on the worker
    /// every connected pass, on the main thread at the return from the background.
    void sendHeartBeat();
    /// Closes the socket and posts onClose, exactly once per connection.
    void close();
    /// A TCP socket for `family`, non-blocking and no-delay; at `reuse` when given, so the
    /// descriptor Start returned stays the connection's. -1, with the reason in `err`, when a
    /// step fails.
    static int openSocket(int family, int reuse, std::string* err);
    /// Sets or clears O_NONBLOCK; the result of the fcntl write.
    static int setNoBlocking(int fd, bool on);
    /// Sets or clears TCP_NODELAY; the result of setsockopt.
    static int setNoDelay(int fd, bool on);
    static bool peerConnected(int fd);
    template <void (CNetEngine::*Event)()>
    void post();
    void postConnect(bool ok);
    void postEvent(std::function<void()> fn);
    void postMessage();
    void clearEvents();
    void stopWorker();
    void wakeWorker();
    bool sendToServer(const char* packet, int len);

    std::string host;
    int port = 0;
    std::atomic<int> sock{-1};
    std::atomic<bool> exitFlag{true};
    bool inited = false;
    std::atomic<int> state{Idle};
    std::atomic<bool> netLowerNotified{false};
    std::atomic<int> connectTimeoutSec{0};
    std::atomic<int> connectStartSec{0};
    std::thread worker;
    CSendBuffer sendBuffer{kSendBufferSize};
    CRecvBuffer recvBuffer;
    std::unique_ptr<uint8_t[]> cryptBuffer;
    const bool encryptEnabled = true;
    std::atomic<int> lastHeartbeatSendSec{0};
    std::atomic<int> lastHeartbeatReplySec{0};
    std::map<int, int> handlers;
    std::atomic<int> waitState{WAIT_NONE};
    std::atomic<int> waitSeconds{5};
    std::atomic<bool> waitRequest{false};
    CNetMessgeMg msgQueue;
    std::atomic<bool> singleMode{false};
    std::atomic<bool> backgroundRun{false};

    ScriptHandlerCaller* handlerCaller = nullptr;
    SingleGameLink* singleGame = nullptr;
    engine::Scheduler::Id updateId = 0;
    engine::Scheduler::Id singleRunId = 0;
    std::atomic<uint64_t> passCount{0};
    // Passes whose clock checks are done, for awaitWorkerPasses.
    std::mutex passMutex;
    std::condition_variable passChecked;
    uint64_t checkedPasses = 0;
    std::atomic<uint64_t> queuedBytes{0};
    int clockListener = 0;
    // Serialises socket work: the worker's passes (not its wait), close(), and Start's setup.
    std::recursive_mutex ioMutex;
    // Guards cryptBuffer: one send stages at a time.
    std::mutex stageMutex;
    // Wakes the worker's poll; wakePending spares a write when one is already on its way.
    int wakeFd = -1;
    std::atomic<bool> wakePending{false};
    std::atomic<uint64_t> wakeWrites{0};
    std::function<void()> wakeDrainHook;
    // The next rule's moment on CLOCK_BOOTTIME (worker only after construction).
    int timerFd = -1;
    std::atomic<uint64_t> wakeups{0};
    std::atomic<int> waitCapMs{0};
    // Bumped by every close and Start, so a pass never acts on a socket it did not poll.
    std::atomic<uint64_t> socketGeneration{0};
    // The lookup Start left to the worker (ioMutex).
    std::shared_ptr<Lookup> lookup;
    // Shared with the lookup threads, which may outlive the engine.
    std::shared_ptr<std::atomic<int>> lookupsRunning = std::make_shared<std::atomic<int>>(0);
    Resolver resolver;
    std::atomic<int> quickLookupMs{kQuickLookupMs};
    // The worker stopped reading because the receive buffer is full; a delivery resumes it.
    std::atomic<bool> recvPaused{false};

    // At most one message event is pending. Each other event seals the pending one at the
    // bytes received so far, so no packet overtakes an event posted before it arrived.
    static constexpr size_t kMessageLimits = 16;
    static constexpr uint64_t kOpenLimit = UINT64_MAX;
    // Most bytes of packets one message event hands over, so a flood cannot stall a frame: two
    // receive buffers' worth.
    const uint64_t batchBytes;
    std::mutex eventMutex;
    bool messageOpen = false;
    uint32_t messageSeq = 0;
    std::array<uint64_t, kMessageLimits> messageLimits{};
    std::atomic<uint64_t> committedBytes{0};  // written into recvBuffer since Start
    uint64_t consumedBytes = 0;               // taken out of it since Start (main thread)
    // Bumped by Stop and Start: a message batch running across one ends there.
    std::atomic<uint64_t> stopCount{0};
};

}  // namespace zelframe
