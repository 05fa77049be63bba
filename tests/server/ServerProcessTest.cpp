// The zel-game-server executable: announces its port on the first line, answers a heartbeat,
// logs connections (packets when asked) and a summary, and exits 0 on SIGTERM and SIGINT.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "server/GameServer.h"
#include "server/RawClient.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

/// The server process with its stdout on a pipe.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args) {
        // The cross build's server is an arm64 program started through the emulator.
        const std::string emulator = ZEL_TEST_EMULATOR;
        args.insert(args.begin(), ZEL_GAME_SERVER_BIN);
        if (!emulator.empty()) {
            args.insert(args.begin(), emulator);
        }
        const std::string path = args.front();
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        if (posix_spawnp(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out = fds[0];
    }
    ~ServerProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) {
            close(out);
        }
    }

    /// The next stdout line, or "" after `timeout`.
    std::string line(std::chrono::milliseconds timeout = 20000ms) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto nl = buffered.find('\n');
            if (nl != std::string::npos) {
                std::string l = buffered.substr(0, nl);
                buffered.erase(0, nl + 1);
                return l;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{out, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) {
                return "";
            }
            char buf[256];
            const ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) {
                return "";
            }
            buffered.append(buf, size_t(n));
        }
    }

    /// Sends `sig` and returns the exit status, or -1 if it did not exit within 20 s.
    int stopWith(int sig) {
        kill(pid, sig);
        for (int i = 0; i < 2000; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }

    pid_t pid = -1;

private:
    int out = -1;
    std::string buffered;
};

// First line "listening on 127.0.0.1:PORT", a heartbeat answered and logged, clean exit.
TEST(ServerProcess, AnnouncesAnswersAndStopsOnSignals) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        ServerProcess server({"--heartbeat-delay", "0.01", "--log", "packets"});
        ASSERT_GT(server.pid, 0);
        const std::string first = server.line();
        const std::string prefix = "listening on 127.0.0.1:";
        ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
        const int port = std::atoi(first.c_str() + prefix.size());
        ASSERT_GT(port, 0);

        zeltest::RawClient c(static_cast<uint16_t>(port));
        ASSERT_TRUE(c.ok());
        ASSERT_TRUE(
            c.send(zelserver::EncodePacket(zelframe::PACKET_TYPE_HEARTBEAT, zeltest::Le32(10018))));
        auto reply = c.readPacket();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->type, zelframe::PACKET_TYPE_HEARTBEAT_REPLY);
        EXPECT_EQ(server.line().rfind("accept conn=1", 0), 0u);
        EXPECT_EQ(server.line(), "recv conn=1 type=21102 length=16 extra=0 payload=22270000");
        EXPECT_EQ(server.stopWith(sig), 0);
    }
}

// By default the server logs connections and their closes and, once stopped, a summary, but no
// packet; --quiet logs nothing after the first line.
TEST(ServerProcess, LogsEventsAndASummaryByDefault) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lines;  // after "listening on", each a prefix
    };
    const Case cases[] = {
        {{},
         {"accept conn=1 from 127.0.0.1:", "close conn=1: peer closed",
          "summary: 1 connection, 2 packets read (1 heartbeat), 0 bad frames, 32 bytes in, ",
          "stopped by signal 15"}},
        {{"--quiet"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        ServerProcess server(c.args);
        ASSERT_GT(server.pid, 0);
        const std::string first = server.line();
        const std::string prefix = "listening on 127.0.0.1:";
        ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
        {
            zeltest::RawClient client(
                static_cast<uint16_t>(std::atoi(first.c_str() + prefix.size())));
            ASSERT_TRUE(client.ok());
            ASSERT_TRUE(client.send(
                zelserver::EncodePacket(zelframe::PACKET_TYPE_HEARTBEAT, zeltest::Le32(10018))));
            ASSERT_TRUE(client.send(
                zelserver::EncodePacket(zelserver::PACKET_TYPE_PING, zeltest::Le32(1))));
            ASSERT_TRUE(client.readPacket());
            ASSERT_TRUE(client.readPacket());
        }
        if (!c.lines.empty()) {
            // The close is logged before the stop, so the summary counts what the server saw.
            EXPECT_EQ(server.line().rfind(c.lines[0], 0), 0u);
            EXPECT_EQ(server.line(), c.lines[1]);
        }
        EXPECT_EQ(server.stopWith(SIGTERM), 0);
        for (size_t i = 2; i < c.lines.size(); ++i) {
            const std::string got = server.line();
            EXPECT_EQ(got.rfind(c.lines[i], 0), 0u) << got;
        }
        EXPECT_EQ(server.line(1000ms), "") << "nothing more";
    }
}

// A bad option exits with status 2 before listening.
TEST(ServerProcess, BadOptionExitsTwo) {
    ServerProcess server({"--port", "nope"});
    ASSERT_GT(server.pid, 0);
    EXPECT_EQ(server.line(), "");
    int status = 0;
    ASSERT_EQ(waitpid(server.pid, &status, 0), server.pid);
    server.pid = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
