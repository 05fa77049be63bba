#pragma once

// bin/zel-run running in the background while a test acts on its window: its output as it
// comes, waits on what it printed (never on the clock alone), its exit status.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zeltest {

/// A run of `environment zel-run options` with standard output and error collected and its
/// standard input a pipe from the test (closed when the test waits for the end).
class HostProcess {
public:
    /// Longest wait for anything the host should print: far beyond a slow machine's need.
    static constexpr std::chrono::seconds kPatience{90};

    HostProcess(const std::string& options, const std::string& environment) {
        int fds[2];
        int input[2];
        if (::pipe(fds) != 0 || ::pipe(input) != 0) {
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);  // so a stop reaches the host's own children too
            ::dup2(input[0], 0);
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            ::close(input[0]);
            ::close(input[1]);
            ::close(fds[0]);
            ::close(fds[1]);
            const std::string command = "exec env " + environment + " " + ZEL_RUN + " " + options;
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        ::close(input[0]);
        toHost = input[1];
        reader = std::thread([this, fd = fds[0]] { collect(fd); });
    }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;
    ~HostProcess() {
        if (pid > 0 && !exited) {
            ::kill(-pid, SIGTERM);
            wait();
        }
        if (reader.joinable()) {
            reader.join();
        }
    }

    /// Writes `line` and a newline to the host's standard input; false when it cannot.
    bool send(const std::string& line) {
        ::signal(SIGPIPE, SIG_IGN);  // a host that ended makes this false, not fatal
        const std::string text = line + "\n";
        return toHost >= 0 &&
               ::write(toHost, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    /// Waits until the output holds `text` after position `from`; its position, or npos when
    /// the host ended or the patience ran out without it.
    size_t waitFor(const std::string& text, size_t from = 0) {
        std::unique_lock<std::mutex> lock(mutex);
        size_t at = std::string::npos;
        changed.wait_for(lock, kPatience, [&] {
            at = output.find(text, from);
            return at != std::string::npos || ended;
        });
        return output.find(text, from);
    }

    /// What the host printed so far.
    std::string text() {
        std::lock_guard<std::mutex> lock(mutex);
        return output;
    }

    /// Waits for the host to end (its output closed); its exit status, -1 when it did not end.
    int wait() {
        if (toHost >= 0) {
            ::close(toHost);
            toHost = -1;
        }
        bool closed = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            closed = changed.wait_for(lock, kPatience, [&] { return ended; });
        }
        if (!closed && !exited) {
            ::kill(-pid, SIGKILL);  // never ended: a failure, with nothing left behind
        }
        if (!exited) {
            int raw = 0;
            if (::waitpid(pid, &raw, 0) == pid) {
                exited = true;
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            }
        }
        return status;
    }

private:
    void collect(int fd) {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
            std::lock_guard<std::mutex> lock(mutex);
            output.append(buffer, static_cast<size_t>(got));
            changed.notify_all();
        }
        ::close(fd);
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        changed.notify_all();
    }

    pid_t pid = -1;
    int toHost = -1;
    bool exited = false;
    int status = -1;
    std::mutex mutex;
    std::condition_variable changed;
    std::string output;
    bool ended = false;
    std::thread reader;
};

}  // namespace zeltest
