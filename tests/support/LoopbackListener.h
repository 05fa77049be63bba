// A TCP listener on 127.0.0.1 at a port the kernel picks, for tests and benchmarks that need a
// peer on the loopback.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace zeltest {

/// A socket listening on 127.0.0.1 with `backlog`, at a free port; closed with the object.
class LoopbackListener {
public:
    explicit LoopbackListener(int backlog) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t len = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len);
        listen(fd, backlog);
    }
    ~LoopbackListener() { ::close(fd); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    /// The port it listens on.
    uint16_t port() const { return ntohs(address.sin_port); }
    /// A new blocking socket, its connect to this listener begun and, while the backlog has
    /// room, done; the caller closes it.
    int connectClient() const {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        return s;
    }
    /// The next connection, waiting for one; the caller closes it.
    int accept() const { return ::accept(fd, nullptr, nullptr); }

private:
    int fd = -1;
    sockaddr_in address{};
};

/// A loopback port nobody listens on: a listener's, once it is closed.
inline uint16_t ClosedPort() {
    return LoopbackListener(0).port();
}

}  // namespace zeltest
