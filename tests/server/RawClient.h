#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "net/NetEncrypt.h"
#include "net/PacketBase.h"

namespace zeltest {

using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;

/// A packet as a test client read it: header fields, the wire bytes and the deciphered payload.
struct WirePacket {
    int32_t type = 0;
    int32_t length = 0;
    int32_t extra = 0;
    Bytes wire;     ///< Everything as it came off the socket.
    Bytes payload;  ///< Deciphered payload.
};

/// Little-endian encoding of a 32-bit value, the heartbeat's payload shape.
inline Bytes Le32(uint32_t v) {
    Bytes b(4);
    zelframe::WriteLe32(b.data(), v);
    return b;
}

/// Blocking loopback client with a timeout on every read; the test side of the wire.
class RawClient {
public:
    /// Connects to 127.0.0.1:port; a `sendBuffer` above 0 shrinks SO_SNDBUF first.
    explicit RawClient(uint16_t port, int sendBuffer = 0) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (sendBuffer > 0) {
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() { close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool ok() const { return connected; }
    int socketFd() const { return fd; }
    /// Number of recv calls that returned data, to see how answers were split.
    int reads() const { return readCalls; }

    void close() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    /// Writes every byte (blocking); false on error.
    bool send(const Bytes& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }

    /// Writes what the socket takes now without blocking; the count written (0 when full).
    size_t trySend(const Bytes& bytes) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return n > 0 ? static_cast<size_t>(n) : 0;
    }

    /// Reads exactly n bytes; nullopt on timeout, error or end of stream.
    std::optional<Bytes> readBytes(size_t n, milliseconds timeout = milliseconds(20000)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (pending.size() < n) {
            if (!fill(deadline)) {
                return std::nullopt;
            }
        }
        Bytes out(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        return out;
    }

    /// Reads one whole packet and deciphers its payload; nullopt on timeout, end or a
    /// length field below 12.
    std::optional<WirePacket> readPacket(milliseconds timeout = milliseconds(20000)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        auto head = readBytes(zelframe::PACKET_HEADER_LEN, remaining(deadline));
        if (!head) {
            return std::nullopt;
        }
        const zelframe::PacketBase h = zelframe::ReadPacketHeader(head->data());
        if (h.length < static_cast<int32_t>(zelframe::PACKET_HEADER_LEN)) {
            return std::nullopt;
        }
        auto body = readBytes(static_cast<size_t>(h.length) - zelframe::PACKET_HEADER_LEN,
                              remaining(deadline));
        if (!body) {
            return std::nullopt;
        }
        WirePacket p{h.type, h.length, h.extra, *head, Bytes(body->size())};
        p.wire.insert(p.wire.end(), body->begin(), body->end());
        zelframe::NetEncrypt::decrypt(body->data(), p.payload.data(),
                                      static_cast<int>(body->size()));
        return p;
    }

    /// True when the server ends the stream (EOF or reset) within the timeout; data before the
    /// end is dropped.
    bool waitClosed(milliseconds timeout = milliseconds(20000)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            pending.clear();
            if (!fill(deadline)) {
                return eof;
            }
        }
    }

    /// True when not one byte arrives during `quiet`.
    bool staysQuiet(milliseconds quiet) {
        const auto deadline = std::chrono::steady_clock::now() + quiet;
        return pending.empty() && !fill(deadline) && !eof;
    }

private:
    static milliseconds remaining(std::chrono::steady_clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        return left.count() > 0 ? left : milliseconds(0);
    }

    /// One poll and read into `pending`; false on timeout, error or end of stream.
    bool fill(std::chrono::steady_clock::time_point deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(remaining(deadline).count())) <= 0) {
            return false;
        }
        uint8_t buf[65536];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            eof = true;
            return false;
        }
        ++readCalls;
        pending.insert(pending.end(), buf, buf + n);
        return true;
    }

    int fd = -1;
    bool connected = false;
    bool eof = false;
    int readCalls = 0;
    Bytes pending;
};

}  // namespace zeltest
