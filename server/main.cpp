// zel-game-server: the reference game server as a process, for ./zel run and manual tries.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "server/GameServer.h"
#include "server/ServerArgs.h"

namespace {

// "1 connection", "3 connections".
std::string counted(unsigned long long n, const char* what) {
    // Only exactly 1 is singular, so zero reads "0 connections".
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

int main(int argc, char** argv) {
    zelserver::ServerCommandLine cl;
    std::string error;
    if (!zelserver::ParseServerArgs(std::vector<std::string>(argv + 1, argv + argc), cl, error)) {
        std::fprintf(stderr, "zel-game-server: %s\n%s", error.c_str(),
                     zelserver::ServerUsage().c_str());
        // Exit status 2 means a bad command line, 1 a server that could not start, and 0 a normal
        // stop or the help text.
        return 2;
    }
    if (cl.help) {
        std::fputs(zelserver::ServerUsage().c_str(), stdout);
        return 0;
    }
    // Blocked before the server thread exists, so only sigwait below ever sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    if (!cl.quiet) {
        // Runs on the server thread. With quiet set the sink stays empty.
        cl.options.logSink = [](const std::string& line) {
            std::printf("%s\n", line.c_str());
            // Output to a pipe or file is block-buffered, so without the flush a reader would see
            // the lines late.
            std::fflush(stdout);
        };
        cl.options.logPackets = cl.logPackets;
    }
    zelserver::GameServer server(cl.options);
    if (!server.start(&error)) {
        std::fprintf(stderr, "zel-game-server: %s\n", error.c_str());
        return 1;
    }
    // Printed even when quiet, and only after start() succeeded: with port 0 this line is where
    // the user learns which port was picked.
    std::printf("listening on %s\n", server.address().c_str());
    std::fflush(stdout);

    int sig = 0;
    // The main thread sleeps here for the whole life of the server. The signals must already be
    // blocked, as they are above, or their default action would end the process before the
    // summary.
    sigwait(&stopSignals, &sig);
    // Stopped before the counters are read, so the summary shows final numbers and no log line
    // lands after it.
    server.stop();
    if (!cl.quiet) {
        // The counters come as int and size_t; this brings them to the one type that counted()
        // takes.
        const auto count = [](auto n) { return static_cast<unsigned long long>(n); };
        const std::string summary = counted(count(server.connectionCount()), "connection") + ", " +
                                    counted(count(server.packetCount()), "packet") + " read (" +
                                    counted(count(server.heartbeatCount()), "heartbeat") + "), " +
                                    counted(count(server.badFrameCount()), "bad frame") + ", " +
                                    std::to_string(server.bytesRead()) + " bytes in, " +
                                    std::to_string(server.bytesWritten()) + " bytes out";
        std::printf("summary: %s\n", summary.c_str());
        std::printf("stopped by signal %d\n", sig);
        std::fflush(stdout);
    }
    return 0;
}
