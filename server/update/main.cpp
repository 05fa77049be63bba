// zel-update-server: the update server as a process, for ./zel run and the update tests.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/update/SigningKey.h"
#include "server/update/UpdateServer.h"

namespace {

// Printed on stdout by --help and on stderr after each command-line mistake. Nothing ties it to
// the parsing in main, so an option added or changed there has to be changed here too.
const char kUsage[] =
    "usage: zel-update-server --content DIR [--signing-key FILE] [--version V] [--rollback]\n"
    "                         [--port N] [--fault MODE] [--tls]\n"
    "       zel-update-server --new-key FILE\n"
    "  --content DIR       the update's files, served with a manifest of names, sizes, MD5s\n"
    "                      and SHA-256s\n"
    "  --signing-key FILE  the publisher's Ed25519 private key (PEM) that signs the manifest;\n"
    "                      without it the manifest goes unsigned and games refuse it\n"
    "  --version V         the update's version in the manifest (default 1)\n"
    "  --rollback          the manifest says it takes games back to an older version\n"
    "  --port N            port on 127.0.0.1 (default 0: any free port)\n"
    "  --fault MODE        none, slow, truncated, wrong-md5, drop, http500, bad-signature,\n"
    "                      unsigned, downgrade or replay (default none)\n"
    "  --tls               HTTPS with a self-signed certificate made at start\n"
    "  --new-key FILE      make a key pair: the private key into the new FILE, the public\n"
    "                      key printed as the game's build setting\n";

// Returns 2 so that a caller can tell a wrong command line from a failure while working, which
// exits with 1.
int usageError(const std::string& text) {
    std::fprintf(stderr, "zel-update-server: %s\n%s", text.c_str(), kUsage);
    return 2;
}

// Makes a key pair; the game is built with the printed line, the server given the file.
int newKey(const std::string& path) {
    const auto key = zelupdate::SigningKey::generate();
    std::string error;
    // `error` is filled only when saving fails; a null key short-circuits past save() and gets its
    // own text below.
    if (!key || !key->save(path, &error)) {
        std::fprintf(stderr, "zel-update-server: %s\n", key ? error.c_str() : "cannot make a key");
        return 1;
    }
    // Reached only once the private key is saved, so a public key is never printed without its
    // other half on disk.
    std::printf("ZEL_UPDATE_PUBLIC_KEY=%s\n", key->publicKeyHex().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    zelupdate::UpdateServerOptions options;
    std::string content;
    std::string signingKey;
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
        if (option == "--rollback") {
            options.rollback = true;
            continue;
        }
        // Options without a value must be handled above this check; whatever gets here takes the
        // next argument, even one that starts with "--".
        if (i + 1 >= argc) {
            return usageError(option + " needs a value");
        }
        const std::string value = argv[++i];
        // Acts at once: options before it have no effect and those after it are not read.
        if (option == "--new-key") {
            return newKey(value);
        }
        if (option == "--content") {
            content = value;
        } else if (option == "--signing-key") {
            signingKey = value;
        } else if (option == "--version") {
            options.version = value;
        } else if (option == "--port") {
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            // The first test catches text with no number, the second a tail as in "80x", which
            // leaves `end` at the "x". A number too big for long is clamped by strtol and so still
            // fails the range.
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
    if (!signingKey.empty()) {
        // A key that was asked for but cannot be loaded ends the process instead of falling back
        // to an unsigned manifest.
        options.signingKey = zelupdate::SigningKey::load(signingKey, &error);
        if (!options.signingKey) {
            std::fprintf(stderr, "zel-update-server: %s\n", error.c_str());
            return 1;
        }
    }
    // Blocked before the server's threads exist, so only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit this mask. A signal that arrives during start-up stays pending until
    // sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    zelupdate::UpdateServer server(options);
    if (!server.start(port, &error)) {
        std::fprintf(stderr, "zel-update-server: %s\n", error.c_str());
        return 1;
    }
    // Prints the port from the server, not the one requested, since port 0 lets it pick one.
    std::printf("listening on 127.0.0.1:%d (version %s%s, %zu files, %s)\n", server.port(),
                options.version.c_str(), options.rollback ? ", a rollback" : "",
                options.files.size(),
                options.signingKey ? ("signed by " + options.signingKey->publicKeyHex()).c_str()
                                   : "unsigned");
    // Stdout into a pipe is buffered, and the process now sleeps in sigwait; without the flush a
    // parent waiting for this line to learn the port would not see it.
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.stop();
    return 0;
}
