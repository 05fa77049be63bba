// The connection's socket: name lookups (on a thread of their own when slow), opening the
// non-blocking socket and starting the connect.
#include "net/net_engine.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "net/NetLog.h"
#include "net/net_engine_internal.h"

namespace zelframe {
namespace {

std::string lookupError(int rc) {
    return std::string("getaddrinfo err. errinfo:") + gai_strerror(rc);
}

// "<call>: <reason of errno>".
std::string callError(const char* call) {
    return std::string(call) + ": " + std::strerror(errno);
}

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
namespace netengine {

// The one place a connect that could not begin is reported: the reason on standard output.
void reportConnectError(const std::string& err) {
    if (err.empty()) {
        return;
    }
    std::printf("%s\n", err.c_str());
    std::fflush(stdout);
}

}  // namespace netengine

using netengine::reportConnectError;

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

bool CNetEngine::peerConnected(int fd) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
}

}  // namespace zelframe
