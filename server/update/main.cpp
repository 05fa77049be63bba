// zel-update-server: the update server as a process, for ./zel run and the update tests.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/update/UpdateServer.h"

namespace {

const char kUsage[] =
    "usage: zel-update-server --content DIR [--version V] [--port N] [--fault MODE]\n"
    "  --content DIR   the update's files, served with a manifest of names, sizes and MD5s\n"
    "  --version V     the update's version in the manifest (default 1)\n"
    "  --port N        port on 127.0.0.1 (default 0: any free port)\n"
    "  --fault MODE    none, slow, truncated, wrong-md5, drop or http500 (default none)\n"
    "  --tls           HTTPS with a self-signed certificate made at start\n";

int usageError(const std::string& text) {
    std::fprintf(stderr, "zel-update-server: %s\n%s", text.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    zelupdate::UpdateServerOptions options;
    std::string content;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (option == "--tls") {
            options.tls = true;
            continue;
        }
        if (i + 1 >= argc) {
            return usageError(option + " needs a value");
        }
        const std::string value = argv[++i];
        if (option == "--content") {
            content = value;
        } else if (option == "--version") {
            options.version = value;
        } else if (option == "--port") {
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (end == value.c_str() || *end != '\0' || n < 0 || n > 65535) {
                return usageError("--port needs a number from 0 to 65535, not '" + value + "'");
            }
            port = static_cast<int>(n);
        } else if (option == "--fault") {
            if (!zelupdate::parseFault(value, &options.fault)) {
                return usageError("unknown fault mode '" + value + "'");
            }
        } else {
            return usageError("unknown option " + option);
        }
    }
    if (content.empty()) {
        return usageError("--content DIR is needed");
    }
    std::string error;
    if (!zelupdate::readContentDir(content, &options.files, &error)) {
        std::fprintf(stderr, "zel-update-server: %s\n", error.c_str());
        return 1;
    }
    // Blocked before the server's threads exist, so only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    zelupdate::UpdateServer server(options);
    if (!server.start(port, &error)) {
        std::fprintf(stderr, "zel-update-server: %s\n", error.c_str());
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d (version %s, %zu files)\n", server.port(),
                options.version.c_str(), options.files.size());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.stop();
    return 0;
}
