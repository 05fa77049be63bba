// Reachability checks: name resolution and an optional TCP connect on a worker thread.
#include "engine/network/Reachability.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace engine {
namespace {

// Applies to each resolved address, not to the whole check: a port check on a host with two silent
// addresses can hold the worker for 2 x 3000 ms, and later jobs wait behind it.
constexpr int kConnectTimeoutMs = 3000;

// Splits "host", "host:port" or "[v6]:port"; false for a port that is not 1-65535.
bool splitTarget(const std::string& target, std::string* host, std::string* port) {
    std::string rest;
    if (!target.empty() && target[0] == '[') {
        const size_t close = target.find(']');
        if (close == std::string::npos) {
            return false;
        }
        *host = target.substr(1, close - 1);
        rest = target.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') {
            return false;
        }
    } else if (std::count(target.begin(), target.end(), ':') == 1) {
        // Exactly one colon marks a port: "db:80" gives host "db" and rest ":80". With two or
        // more, as in "::1", the whole text is taken as the host.
        const size_t colon = target.find(':');
        *host = target.substr(0, colon);
        rest = target.substr(colon);
    } else {
        *host = target;  // a bare name, or an IPv6 address without a port
    }
    if (rest.empty()) {
        port->clear();
        return !host->empty();
    }
    *port = rest.substr(1);
    // "db:" leaves the port empty and "db:80x" stops short of the end, so both are refused. strtol
    // clamps on overflow, so huge numbers fail the range test too.
    char* end = nullptr;
    const long n = std::strtol(port->c_str(), &end, 10);
    return !host->empty() && !port->empty() && *end == '\0' && n >= 1 && n <= 65535;
}

bool connects(const addrinfo* address, int timeoutMs) {
    const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address->ai_protocol);
    if (fd < 0) {
        return false;
    }
    bool ok = ::connect(fd, address->ai_addr, address->ai_addrlen) == 0;
    if (!ok && errno == EINPROGRESS) {
        pollfd wait{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        // poll() also reports a refused connection as ready, so SO_ERROR has to be read to tell
        // success from failure. A timeout returns 0 and leaves ok false.
        ok = ::poll(&wait, 1, timeoutMs) == 1 &&
             ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    ::close(fd);
    return ok;
}

}  // namespace

bool Reachability::isReachableNow(const std::string& target, int connectTimeoutMs) {
    std::string host;
    std::string port;
    if (!splitTarget(target, &host, &port)) {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.empty() ? nullptr : port.c_str(), &hints, &found) != 0) {
        return false;
    }
    // With no port this starts out true, so the loop is skipped and resolving alone counts. With
    // one, the loop ends at the first address that connects.
    bool ok = port.empty();
    for (const addrinfo* a = found; a != nullptr && !ok; a = a->ai_next) {
        ok = connects(a, connectTimeoutMs);
    }
    ::freeaddrinfo(found);
    return ok;
}

// Shared because a posted function can still sit in the main-thread queue after the Reachability
// is gone. check() queues a Job, run() takes it on the worker, and the posted function records the
// result on the main thread. The mutex guards only jobs and stopping.
struct Reachability::Core : std::enable_shared_from_this<Reachability::Core> {
    struct Job {
        std::string target;
        std::function<void(bool)> answer;
    };
    Post post;
    std::map<std::string, bool> answers;  // main thread only
    // A count, not a flag: two checks of one target that both have an answer function make it 2,
    // and the entry goes only when both are delivered.
    std::map<std::string, int> inFlight;  // main thread only: checks not yet answered

    std::mutex mutex;
    std::condition_variable wakeUp;
    std::deque<Job> jobs;
    bool stopping = false;
    bool live = true;  // main thread only: false once the owner is gone
    std::thread worker;

    explicit Core(Post p) : post(std::move(p)) {}

    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wakeUp.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (stopping) {
                    return;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // Runs without the lock, so check() can queue more jobs while this one blocks.
            const bool ok = isReachableNow(job.target, kConnectTimeoutMs);
            std::shared_ptr<Core> self = shared_from_this();
            post([self, job = std::move(job), ok]() {
                if (!self->live) {
                    return;
                }
                if (--self->inFlight[job.target] <= 0) {
                    self->inFlight.erase(job.target);
                }
                // Stored before the callback runs, so lastAnswer() already gives the new result
                // inside it.
                self->answers[job.target] = ok;
                if (job.answer) {
                    job.answer(ok);
                }
            });
        }
    }
};

Reachability::Reachability(Post post) : core(std::make_shared<Core>(std::move(post))) {}

Reachability::~Reachability() {
    core->live = false;
    {
        std::lock_guard<std::mutex> lock(core->mutex);
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep.
        core->stopping = true;
        core->jobs.clear();
    }
    core->wakeUp.notify_all();
    if (core->worker.joinable()) {
        core->worker.join();
    }
}

void Reachability::check(const std::string& target, std::function<void(bool)> answer) {
    Core& state = *core;
    if (!answer && state.inFlight.count(target) != 0) {
        return;  // a check of it is on its way; asking every frame must not pile them up
    }
    ++state.inFlight[target];
    // The thread starts with the first check. A plain reference to the state is enough for it,
    // because the destructor joins it before letting go of core.
    if (!state.worker.joinable()) {
        state.worker = std::thread([&state] { state.run(); });
    }
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.jobs.push_back({target, std::move(answer)});
    }
    state.wakeUp.notify_one();
}

std::optional<bool> Reachability::lastAnswer(const std::string& target) const {
    auto found = core->answers.find(target);
    if (found == core->answers.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace engine
