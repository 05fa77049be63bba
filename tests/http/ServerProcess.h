#pragma once

// The update server as a child process, so that tests of our threads under ThreadSanitizer
// hold no threads of the (uninstrumented) HTTP server library in their own process.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace zeltest {

/// What the server serves and how it misbehaves.
struct ServerOptions {
    /// HTTPS with a self-signed certificate.
    bool tls = false;
    /// The update's files; empty: none.
    std::string contentDir;
    /// The manifest's version.
    std::string version = "1";
    /// A fault mode of zel-update-server --fault.
    std::string fault = "none";
    /// The private key file that signs the manifest; empty: unsigned.
    std::string signingKey;
};

class ServerProcess {
public:
    /// Starts zel-update-server on a free loopback port with no update files; over HTTPS with a
    /// self-signed certificate when `tls`.
    explicit ServerProcess(bool tls = false)
        : ServerProcess(ServerOptions{tls, "", "1", "none", ""}) {}

    /// Starts zel-update-server on a free loopback port as `options` say.
    explicit ServerProcess(const ServerOptions& options) : useTls(options.tls) {
        // The cross build's server is an arm64 program started through the emulator. The
        // arguments are made before the fork: the child of a threaded process must not allocate.
        const std::string emulator = ZEL_TEST_EMULATOR;
        const std::string contentPath =
            options.contentDir.empty() ? content.str() : options.contentDir;
        std::vector<const char*> argv;
        if (!emulator.empty()) {
            argv.push_back(emulator.c_str());
        }
        argv.insert(argv.end(),
                    {ZEL_UPDATE_SERVER_BIN, "--port", "0", "--content", contentPath.c_str(),
                     "--version", options.version.c_str(), "--fault", options.fault.c_str()});
        if (options.tls) {
            argv.push_back("--tls");
        }
        if (!options.signingKey.empty()) {
            argv.insert(argv.end(), {"--signing-key", options.signingKey.c_str()});
        }
        argv.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) {
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execvp(argv[0], const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* lines = ::fdopen(out[0], "r");
        char line[256] = {};
        if (lines != nullptr && std::fgets(line, sizeof line, lines) != nullptr) {
            std::sscanf(line, "listening on 127.0.0.1:%d", &listenPort);
        }
        if (lines != nullptr) {
            std::fclose(lines);
        }
    }
    ~ServerProcess() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    /// The port; 0 when the server did not start.
    int port() const { return listenPort; }
    /// "http://127.0.0.1:<port>", or https.
    std::string baseUrl() const {
        return (useTls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(listenPort);
    }

private:
    TempDir content;
    bool useTls;
    pid_t pid = -1;
    int listenPort = 0;
};

}  // namespace zeltest
