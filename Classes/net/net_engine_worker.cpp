// The network worker's loop: what it waits for, the wake-ups that end the wait, and the pass
// count tests wait on.
#include "net/net_engine.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>

#include "net/NetClock.h"
#include "net/NetLog.h"
#include "net/net_engine_internal.h"

namespace zelframe {

using netengine::kIdlePassMs;
using netengine::logPollLine;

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

}  // namespace zelframe
