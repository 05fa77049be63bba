#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelserver {

/// Game message answered by the server itself: a ping comes back as a pong with the same payload.
constexpr int32_t PACKET_TYPE_PING = 1000;
/// The answer to PACKET_TYPE_PING.
constexpr int32_t PACKET_TYPE_PONG = 1001;
/// Type carried by the malformed frame of the short-length mode.
constexpr int32_t PACKET_TYPE_SHORT = 0;
/// Type of the packets of the stream mode; `extra` holds the packet's number, 0, 1, 2, ...
constexpr int32_t PACKET_TYPE_STREAM = 1002;

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

/// One packet as the server read it, payload deciphered.
struct ReceivedPacket {
    int connection = 0;  ///< Id of the connection, 1, 2, ... in accept order.
    int32_t type = 0;
    int32_t length = 0;  ///< The header's length field (whole packet).
    int32_t extra = 0;
    Bytes payload;  ///< Bytes 12 .. length-1, deciphered.
    Clock::time_point at;
};

/// How one server instance behaves; the fault modes are off by default.
struct GameServerOptions {
    std::string host = "127.0.0.1";               ///< Numeric address or name to listen on.
    uint16_t port = 0;                            ///< 0 picks a free port; see GameServer::port().
    bool heartbeatReply = true;                   ///< Answer heartbeats (type 21103, same payload).
    std::chrono::milliseconds heartbeatDelay{0};  ///< Each heartbeat reply leaves this late.
    int closeAfterPackets = 0;  ///< >0: close a connection once it has sent this many packets.
    bool stall = false;         ///< Accept but never read (the client's send buffer fills).
    bool byteByByte = false;    ///< Write every answer one byte at a time.
    std::chrono::microseconds byteDelay{1000};  ///< Pause between two bytes in that mode.
    bool sendShortLength = false;  ///< On accept, send a frame whose length field is shortLength.
    int32_t shortLength = 8;       ///< The length field of that frame (below 12).
    bool silent = false;           ///< Read and log, never answer anything.
    bool echo = true;              ///< Echo packets that are neither heartbeats nor game types.
    bool refuse = false;           ///< Bind the port but never listen: every connect is refused.
    /// >0: on accept, stream this many PACKET_TYPE_STREAM packets to the connection, payload
    /// StreamPayload(number, streamPayload), one every streamInterval (0: as fast as the client
    /// reads).
    int streamCount = 0;
    size_t streamPayload = 52;
    std::chrono::microseconds streamInterval{0};
    /// One line per event (accept, close with its reason, a fault mode acting), called on the
    /// server thread without locks.
    std::function<void(const std::string&)> logSink;
    /// With logSink: a line for every packet read as well, heartbeats included.
    bool logPackets = false;
};

/// Builds a wire packet: header in clear, payload enciphered with the build's packet key.
Bytes EncodePacket(int32_t type, const Bytes& payload, int32_t extra = 0);
/// The deciphered payload of stream packet `number`: `size` bytes that tell packets apart.
Bytes StreamPayload(int32_t number, size_t size);

/// Reference game server on its own thread: frames and deciphers incoming packets, answers
/// heartbeats, echoes the rest, and shows what it saw to tests. All methods are thread-safe.
class GameServer {
public:
    /// A stopped server with these options.
    explicit GameServer(GameServerOptions options = {});
    /// Stops the server and closes every socket.
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    /// Binds, listens and starts the thread; false with a reason in `error` on failure.
    bool start(std::string* error = nullptr);
    /// Ends the thread and closes every socket; safe to call twice.
    void stop();
    /// The bound port once started, else 0.
    uint16_t port() const;
    /// "host:port" once started.
    std::string address() const;

    /// Turns heartbeat replies on or off for packets read from now on.
    void setHeartbeatReply(bool on);
    /// Sets the delay of each later heartbeat reply.
    void setHeartbeatDelay(std::chrono::milliseconds delay);
    /// Turns the echo on or off.
    void setEcho(bool on);
    /// Turns the silent mode on or off.
    void setSilent(bool on);
    /// Stops (true) or resumes (false) reading every connection.
    void setStall(bool on);
    /// Turns byte-by-byte writing on or off.
    void setByteByByte(bool on);
    /// Sets the close-after count (0 = never) for packets read from now on.
    void setCloseAfterPackets(int n);

    /// Queues EncodePacket(type, payload, extra) to every open connection; how many got it.
    int sendToAll(int32_t type, const Bytes& payload, int32_t extra = 0);
    /// Queues the bytes unchanged to every open connection (for malformed frames).
    int sendRaw(const Bytes& bytes);
    /// Queues an encoded packet to one connection; false when it is not open.
    bool sendTo(int connection, int32_t type, const Bytes& payload, int32_t extra = 0);
    /// Queues raw bytes to one connection; false when it is not open.
    bool sendRawTo(int connection, const Bytes& bytes);
    /// Closes every open connection from the server side (after flushing queued bytes).
    void closeAll();

    /// Copy of every packet read so far, in order of arrival.
    std::vector<ReceivedPacket> packets() const;
    /// Number of packets read so far.
    size_t packetCount() const;
    /// Number of heartbeats (type 21102) read so far.
    size_t heartbeatCount() const;
    /// Arrival time of each heartbeat read so far.
    std::vector<Clock::time_point> heartbeatTimes() const;
    /// Connections accepted so far.
    int connectionCount() const;
    /// Connections open now.
    int openConnectionCount() const;
    /// Connections closed so far (by either side).
    int closedConnectionCount() const;
    /// Connections dropped because a length field was below 12 or too large.
    int badFrameCount() const;
    /// Bytes read from every connection so far (each packet in them handled by then).
    uint64_t bytesRead() const;
    /// Bytes handed to the kernel for every connection so far.
    uint64_t bytesWritten() const;

    /// Waits until packetCount() >= n; false on timeout.
    bool waitForPackets(size_t n, std::chrono::milliseconds timeout) const;
    /// Waits until heartbeatCount() >= n; false on timeout.
    bool waitForHeartbeats(size_t n, std::chrono::milliseconds timeout) const;
    /// Waits until connectionCount() >= n; false on timeout.
    bool waitForConnections(int n, std::chrono::milliseconds timeout) const;
    /// Waits until closedConnectionCount() >= n; false on timeout.
    bool waitForClosedConnections(int n, std::chrono::milliseconds timeout) const;
    /// Waits until bytesRead() >= n; false on timeout.
    bool waitForBytesRead(uint64_t n, std::chrono::milliseconds timeout) const;
    /// Waits until no open connection has bytes left to write (replies held back by
    /// heartbeatDelay are not written yet and do not count); false on timeout.
    bool waitForOutputWritten(std::chrono::milliseconds timeout) const;

private:
    struct Connection;

    void loop();
    void acceptClients(std::vector<std::string>& lines);
    void readClient(Connection& c, std::vector<std::string>& lines);
    void handlePacket(Connection& c, const uint8_t* packet, unsigned n,
                      std::vector<std::string>& lines);
    void answer(Connection& c, const ReceivedPacket& p);
    void writeClient(Connection& c, Clock::time_point now, std::vector<std::string>& lines);
    void closeClient(Connection& c, const char* why, std::vector<std::string>& lines);
    void queueBytes(Connection& c, const Bytes& bytes);
    void feedStream(Connection& c, Clock::time_point now, Clock::time_point& next);
    /// Interrupts the server thread's poll; caller holds the mutex.
    void wake() const;
    template <class Pred>
    bool waitFor(std::chrono::milliseconds timeout, Pred pred) const;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    GameServerOptions options;
    std::map<int, std::unique_ptr<Connection>> connections;
    std::vector<ReceivedPacket> log;
    std::vector<Clock::time_point> heartbeats;
    int accepted = 0;
    int closed = 0;
    int badFrames = 0;
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
    uint16_t boundPort = 0;
    bool running = false;
    bool stopping = false;
    int listenFd = -1;
    int wakeFd = -1;
    std::thread thread;
};

}  // namespace zelserver
