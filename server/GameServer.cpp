// The reference game server: framing, heartbeat replies, echo and fault modes.
#include "server/GameServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "net/NetEncrypt.h"
#include "net/PacketBase.h"
#include "net/RecvBuffer.h"

namespace zelserver {

namespace {

using zelframe::PACKET_HEADER_LEN;
using zelframe::PACKET_TYPE_HEARTBEAT;
using zelframe::PACKET_TYPE_HEARTBEAT_REPLY;

// Receive ring of each connection, well above the 32767 bytes a client's packet may have.
constexpr unsigned kRingSize = 131072;
// Most that one recv takes. A connection gets one recv per poll round, so a busy client cannot
// hold up the others.
constexpr unsigned kReadChunk = 4096;
// The stall mode keeps the kernel's receive window small so the client fills up quickly.
constexpr int kStallReceiveBuffer = 4096;
// Unsent bytes the stream mode keeps queued per connection; also when the output is compacted.
constexpr size_t kStreamBacklog = 256 * 1024;

// Shows at most 16 bytes, two digits each, for the packet log; a 17th byte turns into "...".
std::string Hex(const Bytes& b) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    const size_t shown = std::min<size_t>(b.size(), 16);
    for (size_t i = 0; i < shown; ++i) {
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    if (shown < b.size()) {
        s += "...";
    }
    return s;
}

// Without this, Nagle's algorithm could hold back small frames and merge the single bytes of the
// byte-by-byte mode.
void SetNoDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

// Builds a whole frame: the header's length counts header and payload together, and the encryption
// covers the payload alone. An empty payload gives a bare header.
Bytes EncodePacket(int32_t type, const Bytes& payload, int32_t extra) {
    Bytes out(PACKET_HEADER_LEN + payload.size());
    zelframe::PacketBase h;
    h.type = type;
    h.length = static_cast<int32_t>(out.size());
    h.extra = extra;
    zelframe::WritePacketHeader(out.data(), h);
    zelframe::NetEncrypt::encrypt(payload.data(), out.data() + PACKET_HEADER_LEN,
                                  static_cast<int>(payload.size()));
    return out;
}

/// One accepted client; touched only under the server's mutex.
struct GameServer::Connection {
    /// Bytes that must wait before they join the output (delayed heartbeat replies).
    struct Delayed {
        // Earliest time the bytes may join the output; the loop shortens its sleep to meet it.
        Clock::time_point due;
        Bytes bytes;
    };

    int id = 0;
    int fd = -1;
    zelframe::CRecvBuffer in{kRingSize};
    // Bytes before outPos are already sent and the rest are pending. queueBytes drops the sent
    // part now and then rather than after each send.
    Bytes out;
    size_t outPos = 0;
    std::vector<Delayed> delayed;
    // Used in the byte-by-byte mode: no byte goes out before this time.
    Clock::time_point nextByteAt;
    int packetsRead = 0;
    int streamed = 0;  // stream packets queued so far
    Clock::time_point nextStreamAt;
    bool closing = false;  // close once the output is flushed
    // Turns false when the descriptor is closed. The entry stays in the map until the end of the
    // poll round, so code must test this before using fd.
    bool open = true;

    bool HasOutput() const { return outPos < out.size(); }
};

GameServer::GameServer(GameServerOptions opts) : options(std::move(opts)) {}

GameServer::~GameServer() {
    stop();
}

bool GameServer::start(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) {
            *error = why;
        }
        if (listenFd >= 0) {
            ::close(listenFd);
            listenFd = -1;
        }
        return false;
    };
    std::lock_guard<std::mutex> lock(mutex);
    if (running) {
        return fail("already running");
    }
    zelframe::NetEncrypt::initKey();
    addrinfo hints{};
    // Either address family may come back; the first result is the one that is bound.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* res = nullptr;
    const std::string service = std::to_string(options.port);
    int rc = getaddrinfo(options.host.c_str(), service.c_str(), &hints, &res);
    if (rc != 0 || !res) {
        return fail("cannot resolve " + options.host + ": " + gai_strerror(rc));
    }
    listenFd = socket(res->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd < 0) {
        freeaddrinfo(res);
        return fail(std::string("socket: ") + strerror(errno));
    }
    int one = 1;
    // Lets a restarted server take a fixed port again while old connections linger in TIME_WAIT.
    if (setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
        freeaddrinfo(res);
        return fail(std::string("setsockopt SO_REUSEADDR: ") + strerror(errno));
    }
    // Accepted sockets inherit the size, so a stalled server holds only this much.
    if (options.stall && setsockopt(listenFd, SOL_SOCKET, SO_RCVBUF, &kStallReceiveBuffer,
                                    sizeof kStallReceiveBuffer) != 0) {
        freeaddrinfo(res);
        return fail(std::string("setsockopt SO_RCVBUF: ") + strerror(errno));
    }
    rc = bind(listenFd, res->ai_addr, res->ai_addrlen);
    freeaddrinfo(res);
    if (rc != 0) {
        return fail("bind " + options.host + ":" + service + ": " + strerror(errno));
    }
    // In refuse mode the port is bound but not listened on, so it stays taken while connection
    // attempts are rejected.
    if (!options.refuse && listen(listenFd, 16) != 0) {
        return fail(std::string("listen: ") + strerror(errno));
    }
    // With port 0 the kernel picks a free one, so the real number has to be read back from the
    // socket.
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(listenFd, reinterpret_cast<sockaddr*>(&bound), &len);
    const in_port_t netPort = bound.ss_family == AF_INET6
                                  ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                  : reinterpret_cast<sockaddr_in*>(&bound)->sin_port;
    boundPort = ntohs(netPort);
    // Lets other threads end the loop's poll early; see wake().
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        return fail(std::string("eventfd: ") + strerror(errno));
    }
    // Set before the thread starts. The new thread's loop first waits for the mutex, which is held
    // until start returns.
    running = true;
    stopping = false;
    thread = std::thread([this] { loop(); });
    return true;
}

// Ends the loop, then closes what it left open without flushing pending output. The packet log,
// heartbeats and totals are kept, so they can still be read afterwards. Does nothing when the
// server is not running.
void GameServer::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!running) {
            return;
        }
        stopping = true;
        wake();
    }
    // Joined without the mutex, because the loop needs it to see stopping; holding it here would
    // deadlock.
    thread.join();
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& entry : connections) {
        if (entry.second->open) {
            ::close(entry.second->fd);
            entry.second->open = false;
            ++closed;
        }
    }
    connections.clear();
    ::close(listenFd);
    ::close(wakeFd);
    listenFd = wakeFd = -1;
    boundPort = 0;
    running = false;
    changed.notify_all();
}

uint16_t GameServer::port() const {
    std::lock_guard<std::mutex> lock(mutex);
    return boundPort;
}

std::string GameServer::address() const {
    std::lock_guard<std::mutex> lock(mutex);
    return options.host + ":" + std::to_string(boundPort);
}

// Adds one to the eventfd's counter, which makes poll return. Several wakes before the loop reads
// merge into one. A failed write can be ignored: if the counter is full, the descriptor is
// readable anyway.
void GameServer::wake() const {
    if (wakeFd >= 0) {
        const uint64_t one = 1;
        ssize_t ignored = write(wakeFd, &one, sizeof one);
        (void)ignored;
    }
}

void GameServer::setHeartbeatReply(bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    options.heartbeatReply = on;
}

// Applies to heartbeats handled from now on; replies already waiting keep their due time.
void GameServer::setHeartbeatDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(mutex);
    options.heartbeatDelay = delay;
}

void GameServer::setEcho(bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    options.echo = on;
}

// Stops the answers and the short frame on accept. Packets are still read and logged, and sends
// asked for by a caller still go out.
void GameServer::setSilent(bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    options.silent = on;
}

// The wake makes the loop rebuild its poll events; otherwise data already waiting could stay
// unread after the stall ends. The small receive buffer is set in start alone, so switching later
// changes just whether the server reads.
void GameServer::setStall(bool on) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        options.stall = on;
        wake();
    }
}

void GameServer::setByteByByte(bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    options.byteByByte = on;
}

// Compared with a connection's total so far: one that has already sent 5 packets closes after its
// next packet when n is set to 3. Zero or less turns the limit off.
void GameServer::setCloseAfterPackets(int n) {
    std::lock_guard<std::mutex> lock(mutex);
    options.closeAfterPackets = n;
}

// Needs the mutex. It does not wake the loop, so callers on other threads must do that themselves.
// A fully sent buffer is emptied; otherwise the sent part is cut off once it passes 256 KiB, which
// keeps the moving of bytes rare. With outPos 300000 of 310000, the last 10000 bytes move to the
// front.
void GameServer::queueBytes(Connection& c, const Bytes& bytes) {
    if (c.outPos == c.out.size()) {
        c.out.clear();
        c.outPos = 0;
    } else if (c.outPos > kStreamBacklog) {
        c.out.erase(c.out.begin(), c.out.begin() + static_cast<std::ptrdiff_t>(c.outPos));
        c.outPos = 0;
    }
    c.out.insert(c.out.end(), bytes.begin(), bytes.end());
}

// Queues the bytes exactly as given, so malformed frames can be sent too. Returns how many
// connections they were queued for, which does not say that they arrived.
int GameServer::sendRaw(const Bytes& bytes) {
    int n = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& entry : connections) {
            if (entry.second->open && !entry.second->closing) {
                queueBytes(*entry.second, bytes);
                ++n;
            }
        }
        wake();
    }
    return n;
}

int GameServer::sendToAll(int32_t type, const Bytes& payload, int32_t extra) {
    return sendRaw(EncodePacket(type, payload, extra));
}

// False when the connection is unknown, closed or closing; true means queued, not sent.
bool GameServer::sendRawTo(int connection, const Bytes& bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = connections.find(connection);
        if (it == connections.end() || !it->second->open || it->second->closing) {
            return false;
        }
        queueBytes(*it->second, bytes);
        wake();
    }
    return true;
}

bool GameServer::sendTo(int connection, int32_t type, const Bytes& payload, int32_t extra) {
    return sendRawTo(connection, EncodePacket(type, payload, extra));
}

// Only marks the connections: the loop flushes what is queued and then closes each one, so they
// may still be open when this returns.
void GameServer::closeAll() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& entry : connections) {
            entry.second->closing = true;
        }
        wake();
    }
}

// Returns a copy, since the loop may append to the log as soon as the mutex is free.
std::vector<ReceivedPacket> GameServer::packets() const {
    std::lock_guard<std::mutex> lock(mutex);
    return log;
}

size_t GameServer::packetCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return log.size();
}

size_t GameServer::heartbeatCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return heartbeats.size();
}

std::vector<Clock::time_point> GameServer::heartbeatTimes() const {
    std::lock_guard<std::mutex> lock(mutex);
    return heartbeats;
}

int GameServer::connectionCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return accepted;
}

// Both totals just grow, so their difference is what is open now.
int GameServer::openConnectionCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return accepted - closed;
}

int GameServer::closedConnectionCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return closed;
}

int GameServer::badFrameCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return badFrames;
}

uint64_t GameServer::bytesRead() const {
    std::lock_guard<std::mutex> lock(mutex);
    return bytesIn;
}

uint64_t GameServer::bytesWritten() const {
    std::lock_guard<std::mutex> lock(mutex);
    return bytesOut;
}

// The predicate runs with the mutex held, so it must read the fields directly; calling a locking
// getter from it would deadlock. Returns the predicate's value at the end, so false means the time
// ran out.
template <class Pred>
bool GameServer::waitFor(std::chrono::milliseconds timeout, Pred pred) const {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, timeout, pred);
}

bool GameServer::waitForPackets(size_t n, std::chrono::milliseconds timeout) const {
    return waitFor(timeout, [&] { return log.size() >= n; });
}

bool GameServer::waitForHeartbeats(size_t n, std::chrono::milliseconds timeout) const {
    return waitFor(timeout, [&] { return heartbeats.size() >= n; });
}

// Counts accepted connections, including those that have closed since.
bool GameServer::waitForConnections(int n, std::chrono::milliseconds timeout) const {
    return waitFor(timeout, [&] { return accepted >= n; });
}

bool GameServer::waitForClosedConnections(int n, std::chrono::milliseconds timeout) const {
    return waitFor(timeout, [&] { return closed >= n; });
}

bool GameServer::waitForBytesRead(uint64_t n, std::chrono::milliseconds timeout) const {
    return waitFor(timeout, [&] { return bytesIn >= n; });
}

// Written means handed to the kernel, not received by the client. Delayed replies and stream
// packets not yet queued do not count, and without connections this is true at once.
bool GameServer::waitForOutputWritten(std::chrono::milliseconds timeout) const {
    return waitFor(timeout, [&] {
        for (const auto& entry : connections) {
            if (entry.second->open && entry.second->HasOutput()) {
                return false;
            }
        }
        return true;
    });
}

// Each round has three parts: under the mutex it works out what to poll for and how long, then it
// sleeps without the mutex so other threads can queue and read, then it takes the mutex again to
// accept, read and write. Log lines are gathered on the way and delivered last.
void GameServer::loop() {
    std::vector<pollfd> fds;
    std::vector<Connection*> polled;
    std::vector<std::string> lines;
    for (;;) {
        int timeoutMs = -1;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) {
                return;
            }
            const Clock::time_point now = Clock::now();
            // Slot 0 is the wake descriptor and slot 1 the listener, so polled[i] belongs to slot
            // i + 2. In refuse mode the listener is -1, which poll skips.
            fds.assign({{wakeFd, POLLIN, 0}, {options.refuse ? -1 : listenFd, POLLIN, 0}});
            polled.clear();
            Clock::time_point next = Clock::time_point::max();
            for (auto& entry : connections) {
                Connection& c = *entry.second;
                if (!c.open) {
                    continue;
                }
                // Asked for even when the server is not reading, so a client that leaves during a
                // stall is still noticed.
                short events = POLLRDHUP;
                if (!options.stall && !c.closing) {
                    events |= POLLIN;
                }
                for (const auto& d : c.delayed) {
                    next = std::min(next, d.due);
                }
                // Must run before the output test below, so that stream packets queued now are
                // polled for in this round.
                feedStream(c, now, next);
                // A closing connection with nothing to send also asks for POLLOUT, so poll returns
                // and writeClient can close it.
                if (c.HasOutput() || c.closing) {
                    if (options.byteByByte && c.nextByteAt > now) {
                        next = std::min(next, c.nextByteAt);
                    } else {
                        events |= POLLOUT;
                    }
                }
                fds.push_back({c.fd, events, 0});
                polled.push_back(&c);
            }
            if (next != Clock::time_point::max()) {
                // Rounded up: 0.3 ms becomes 1 ms, where rounding down would give 0 and spin until
                // the time came. A time already past gives 0, and with nothing scheduled the
                // timeout stays -1, which waits for an event.
                const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now);
                timeoutMs = static_cast<int>(std::max<int64_t>(0, wait.count()));
            }
        }
        poll(fds.data(), fds.size(), timeoutMs);
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (fds[0].revents & POLLIN) {
                uint64_t count = 0;
                // Resets the counter to zero; left unread, it would make the next poll return at
                // once.
                ssize_t ignored = read(wakeFd, &count, sizeof count);
                (void)ignored;
            }
            if (fds[1].revents & POLLIN) {
                // New connections are not in polled and get their first turn in the next round.
                // The pointers in polled stay valid, as each Connection is held by a unique_ptr.
                acceptClients(lines);
            }
            const Clock::time_point now = Clock::now();
            for (size_t i = 0; i < polled.size(); ++i) {
                Connection& c = *polled[i];
                const short rev = fds[i + 2].revents;
                if (!c.open) {
                    continue;
                }
                // Moves the replies that are due to the tail. The stable order keeps them in the
                // sequence in which they were delayed.
                auto ready = std::stable_partition(c.delayed.begin(), c.delayed.end(),
                                                   [&](const auto& d) { return d.due > now; });
                for (auto it = ready; it != c.delayed.end(); ++it) {
                    queueBytes(c, it->bytes);
                }
                c.delayed.erase(ready, c.delayed.end());
                // Reading goes first, since a client may send its last packets and hang up at
                // once, which reports POLLIN and POLLRDHUP together.
                if (rev & POLLIN) {
                    readClient(c, lines);
                } else if (rev & (POLLRDHUP | POLLHUP | POLLERR)) {
                    // Not reading (stall or closing): the peer left, nothing more to learn.
                    closeClient(c, "peer closed", lines);
                }
                // Does not look at POLLOUT, so answers queued just now leave in the same round; a
                // full socket simply gives EAGAIN.
                if (c.open && (c.HasOutput() || c.closing)) {
                    writeClient(c, now, lines);
                }
            }
            // Closed entries are erased only here, after the last use of the raw pointers in
            // polled.
            for (auto it = connections.begin(); it != connections.end();) {
                it = it->second->open ? std::next(it) : connections.erase(it);
            }
        }
        // Called without the mutex, so the sink may call the server's own methods and a slow one
        // does not block other threads.
        if (options.logSink) {
            for (const auto& line : lines) {
                options.logSink(line);
            }
        }
        lines.clear();
    }
}

// A pattern that depends only on number and position, so a receiver can compute it again from the
// packet's extra, where feedStream puts the number. For number 10, byte 3 is 310 + 21 = 331, cut
// to 8 bits: 75.
Bytes StreamPayload(int32_t number, size_t size) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) {
        b[i] = static_cast<uint8_t>(static_cast<size_t>(number) * 31 + i * 7);
    }
    return b;
}

// Tops up the stream: paced packets as they fall due, an unpaced one while the client keeps
// the backlog small.
void GameServer::feedStream(Connection& c, Clock::time_point now, Clock::time_point& next) {
    const bool paced = options.streamInterval.count() > 0;
    while (c.streamed < options.streamCount && !c.closing) {
        // The unpaced limit is tested before queueing, so the last packet may take the backlog
        // past 256 KiB.
        if (paced ? c.nextStreamAt > now : c.out.size() - c.outPos >= kStreamBacklog) {
            break;
        }
        queueBytes(c, EncodePacket(PACKET_TYPE_STREAM,
                                   StreamPayload(c.streamed, options.streamPayload), c.streamed));
        ++c.streamed;
        // Paced times advance from the previous due time, not from now, so a late loop catches up:
        // with 10 ms spacing and a wake 35 ms after the first due time, the packets for 0, 10, 20
        // and 30 ms are queued together.
        c.nextStreamAt = (paced ? c.nextStreamAt : now) + options.streamInterval;
    }
    if (paced && c.streamed < options.streamCount) {
        // Brings the loop's wake-up forward to the next paced packet.
        next = std::min(next, c.nextStreamAt);
    }
}

// Takes clients until accept4 fails, which on this non-blocking listener is also how an empty
// queue shows.
void GameServer::acceptClients(std::vector<std::string>& lines) {
    for (;;) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        const int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &len,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        SetNoDelay(fd);
        auto c = std::make_unique<Connection>();
        c->id = ++accepted;
        c->fd = fd;
        // Makes the first paced stream packet due at once.
        c->nextStreamAt = Clock::now();
        char host[NI_MAXHOST] = "?";
        char serv[NI_MAXSERV] = "?";
        // Numeric output avoids a name lookup, which could block the loop while it holds the
        // mutex. If the call fails, the names stay "?".
        getnameinfo(reinterpret_cast<sockaddr*>(&peer), len, host, sizeof host, serv, sizeof serv,
                    NI_NUMERICHOST | NI_NUMERICSERV);
        lines.push_back("accept conn=" + std::to_string(c->id) + " from " + host + ":" + serv);
        // Sends a bare header whose length field holds shortLength, whatever was really sent.
        if (options.sendShortLength && !options.silent) {
            Bytes frame(PACKET_HEADER_LEN);
            zelframe::WritePacketHeader(frame.data(), {PACKET_TYPE_SHORT, options.shortLength, 0});
            queueBytes(*c, frame);
            lines.push_back("send conn=" + std::to_string(c->id) +
                            " short frame length=" + std::to_string(options.shortLength));
        }
        connections[c->id] = std::move(c);
        changed.notify_all();
    }
}

// Does one recv, then handles each complete packet it finished; a partial one waits in the ring
// for later bytes.
void GameServer::readClient(Connection& c, std::vector<std::string>& lines) {
    uint8_t* dst = c.in.OpenForRecv(kReadChunk);
    if (!dst) {
        // Complete packets leave the ring at once, so only a length field far beyond what a
        // client may send (at most 32767) can fill it.
        ++badFrames;
        closeClient(c, "length field too large", lines);
        return;
    }
    const ssize_t got = recv(c.fd, dst, kReadChunk, 0);
    if (got == 0) {
        closeClient(c, "peer closed", lines);
        return;
    }
    if (got < 0) {
        // These errors are temporary, so the connection stays and the next poll tries again.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            closeClient(c, strerror(errno), lines);
        }
        return;
    }
    c.in.FinishRecv(static_cast<unsigned>(got));
    // Stops as soon as a packet sets closing. With closeAfterPackets at 2 and three packets in one
    // read, the third is neither logged nor answered.
    while (c.open && !c.closing && c.in.HavePacket()) {
        unsigned n = 0;
        uint8_t* packet = c.in.Front(n);
        if (!packet) {
            break;
        }
        handlePacket(c, packet, n, lines);
        c.in.PopPacket();
    }
    // Checked after the loop, so good packets ahead of the bad header are still handled.
    if (c.open && !c.closing && c.in.HasBadHeader()) {
        ++badFrames;
        closeClient(c, "length field below 12", lines);
    }
    // Counted once the packets in them are handled, so a test that waits for the bytes sees them.
    bytesIn += static_cast<uint64_t>(got);
    changed.notify_all();
}

// Here n is the size of the whole frame, header included. The payload is decrypted into the
// packet's own buffer, so nothing points into the ring once readClient pops it.
void GameServer::handlePacket(Connection& c, const uint8_t* packet, unsigned n,
                              std::vector<std::string>& lines) {
    ReceivedPacket p;
    p.connection = c.id;
    const zelframe::PacketBase h = zelframe::ReadPacketHeader(packet);
    p.type = h.type;
    p.length = h.length;
    p.extra = h.extra;
    p.payload.resize(n - PACKET_HEADER_LEN);
    zelframe::NetEncrypt::decrypt(packet + PACKET_HEADER_LEN, p.payload.data(),
                                  static_cast<int>(p.payload.size()));
    p.at = Clock::now();
    if (options.logPackets) {
        std::ostringstream line;
        line << "recv conn=" << c.id << " type=" << p.type << " length=" << p.length
             << " extra=" << p.extra << " payload=" << Hex(p.payload);
        lines.push_back(line.str());
    }
    if (p.type == PACKET_TYPE_HEARTBEAT) {
        heartbeats.push_back(p.at);
    }
    // Comes before the push, which moves p away, and before closing is set, so an immediate answer
    // to the last packet is still flushed.
    answer(c, p);
    log.push_back(std::move(p));
    ++c.packetsRead;
    if (options.closeAfterPackets > 0 && c.packetsRead >= options.closeAfterPackets) {
        c.closing = true;
        lines.push_back("closing conn=" + std::to_string(c.id) + " after " +
                        std::to_string(c.packetsRead) + " packets");
    }
    changed.notify_all();
}

// Heartbeats and pings have fixed replies that do not depend on echo. A heartbeat is not echoed
// even when its reply is switched off.
void GameServer::answer(Connection& c, const ReceivedPacket& p) {
    if (options.silent) {
        return;
    }
    if (p.type == PACKET_TYPE_HEARTBEAT) {
        if (!options.heartbeatReply) {
            return;
        }
        Bytes reply = EncodePacket(PACKET_TYPE_HEARTBEAT_REPLY, p.payload, p.extra);
        if (options.heartbeatDelay.count() > 0) {
            // Counted from the time of receipt: a heartbeat read at T with a 200 ms delay is due
            // at T + 200 ms.
            c.delayed.push_back({p.at + options.heartbeatDelay, std::move(reply)});
        } else {
            queueBytes(c, reply);
        }
    } else if (p.type == PACKET_TYPE_PING) {
        // The demo game's own message: the hook for further game types.
        queueBytes(c, EncodePacket(PACKET_TYPE_PONG, p.payload, p.extra));
    } else if (options.echo) {
        queueBytes(c, EncodePacket(p.type, p.payload, p.extra));
    }
}

// Sends until the output is empty or the socket is full; in the byte-by-byte mode it sends one
// byte per call.
void GameServer::writeClient(Connection& c, Clock::time_point now,
                             std::vector<std::string>& lines) {
    while (c.HasOutput()) {
        const bool single = options.byteByByte;
        if (single && c.nextByteAt > now) {
            return;
        }
        const size_t want = single ? 1 : c.out.size() - c.outPos;
        // MSG_NOSIGNAL turns a write to a client that has gone into an error instead of a SIGPIPE,
        // which would end the process by default.
        const ssize_t put = send(c.fd, c.out.data() + c.outPos, want, MSG_NOSIGNAL);
        if (put < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                return;
            }
            // The rest cannot be delivered, so it is dropped; with closing set, the test below
            // closes the connection in this same call.
            c.out.clear();
            c.outPos = 0;
            c.closing = true;
            break;
        }
        c.outPos += static_cast<size_t>(put);
        bytesOut += static_cast<uint64_t>(put);
        if (single) {
            // With a delay of 5 ms, a frame of 100 bytes takes about half a second.
            c.nextByteAt = now + options.byteDelay;
            return;
        }
    }
    if (c.closing && !c.HasOutput()) {
        closeClient(c, "server closed", lines);
    }
    changed.notify_all();
}

// Counts and logs a connection once, as a second call returns early. The Connection itself stays,
// because callers still hold a reference to it. Delayed replies that have not been queued are
// dropped.
void GameServer::closeClient(Connection& c, const char* why, std::vector<std::string>& lines) {
    if (!c.open) {
        return;
    }
    // Take in what already arrived, so the close is a FIN and not a reset that could wipe the
    // answers still on their way to the client.
    uint8_t sink[4096];
    while (recv(c.fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    ::close(c.fd);
    c.open = false;
    c.delayed.clear();
    ++closed;
    lines.push_back("close conn=" + std::to_string(c.id) + ": " + why);
    changed.notify_all();
}

}  // namespace zelserver
