#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelupdate {

class SigningKey;

/// How the server misbehaves when it sends the manifest or update files.
enum class Fault {
    kNone,
    kSlow,          ///< files trickle out up to half, then wait for the client to give up
    kTruncated,     ///< files are served complete as HTTP answers, but only their first half
    kWrongMd5,      ///< the manifest gives every file a wrong MD5
    kDrop,          ///< the connection closes halfway through each file
    kHttp500,       ///< files answer 500
    kBadSignature,  ///< the manifest's signature has one digit changed
    kUnsigned,      ///< no signature: /manifest.json.sig answers 404
    kDowngrade,     ///< a validly signed manifest of version 0, below any shipped version
    kReplay,        ///< a validly signed manifest of version 1 again, listing this server's files
};

/// The fault named on the command line ("none", "slow", "truncated", "wrong-md5", "drop",
/// "http500", "bad-signature", "unsigned", "downgrade", "replay"); false for other names.
bool parseFault(const std::string& name, Fault* out);

/// One file of the update: its name in the manifest (for example "lib/launcher.lib"),
/// served at "/files/<name>".
struct UpdateFile {
    std::string name;
    std::string content;
};

/// What the server serves.
struct UpdateServerOptions {
    std::string version = "1";
    std::vector<UpdateFile> files;
    Fault fault = Fault::kNone;
    /// Signs every manifest; without one the manifest goes unsigned (games refuse it).
    std::shared_ptr<const SigningKey> signingKey;
    /// The manifest says, inside the signed bytes, that it takes games back to an older version.
    bool rollback = false;
    /// HTTPS with a self-signed certificate made at start (for clients that must refuse it).
    bool tls = false;
};

/// Reads every regular file under `dir` into `files`, names relative to `dir` with "/";
/// false with `error` when `dir` cannot be read.
bool readContentDir(const std::string& dir, std::vector<UpdateFile>* files, std::string* error);

/// A real HTTP server on 127.0.0.1 for the hot update and the HTTP tests.
///
/// Update: GET /manifest.json -> {"version": V, ["rollback": true,] "files": [{"name", "size",
/// "md5", "sha256"}, ...]}; GET /manifest.json.sig -> the signature of exactly those bytes as
/// 128 hexadecimal digits and a line end (404 when unsigned); GET /files/<name> -> the file
/// (only names in the manifest).
/// Test endpoints: any method on /echo -> JSON {"method", "body", "headers"} with the
/// request's headers (names lower case) and a response header "X-Echo-Method";
/// /redirect/N -> 302 to /redirect/N-1 and /redirect/0 -> "landed"; /bytes?n=N[&chunked=1] ->
/// N bytes (byte i is i % 251), with a length or chunked; /drop?n=N -> promises N bytes and
/// closes after N/2; /hold?n=N -> promises N bytes (default 1024), sends N/2 and then holds
/// the connection until the client closes it, so a client's time limit is the only way out;
/// /status?code=C -> that status.
class UpdateServer {
public:
    explicit UpdateServer(UpdateServerOptions options);
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    /// Listens on 127.0.0.1:`port` (0 picks a free one) and serves on its own threads;
    /// false with `error` when it cannot listen.
    bool start(int port, std::string* error);
    /// Stops serving (held answers end at once) and joins the threads; safe to call twice.
    void stop();
    /// The port listened on; 0 before start().
    int port() const;
    /// "http://127.0.0.1:<port>", or "https://..." with `tls`.
    std::string baseUrl() const;
    /// Changes the fault mode for the requests that follow.
    void setFault(Fault fault);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

}  // namespace zelupdate
