// The update server: manifest, update files with fault modes, and endpoints for HTTP tests.
#include "server/update/UpdateServer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/zip/Md5.h"
#include "engine/zip/Sha256.h"
#include "server/update/SigningKey.h"

namespace zelupdate {
namespace {

constexpr int kSlowBytesPerStep = 16;
// With 16 bytes per step this makes about 160 bytes a second.
constexpr auto kSlowStep = std::chrono::milliseconds(100);
// How often a held answer looks whether its client has gone.
constexpr auto kHoldPoll = std::chrono::milliseconds(20);
constexpr size_t kPieceBytes = 64 * 1024;
// Caps a requested size at 1 GiB.
constexpr long kMaxBytesAsked = 1L << 30;

// The value of each byte depends only on its position in the whole body, so a body cut into any
// pieces comes out the same and a client can check it by offset. patternBytes(250, 3) gives 250,
// 0, 1. As 251 does not divide a power of two, blocks of 256 or 65536 bytes differ from their
// neighbours, and a lost or repeated block shows.
std::string patternBytes(size_t offset, size_t length) {
    std::string piece(length, '\0');
    for (size_t i = 0; i < length; ++i) {
        piece[i] = static_cast<char>((offset + i) % 251);
    }
    return piece;
}

long numberParam(const httplib::Request& req, const char* name, long fallback) {
    if (!req.has_param(name)) {
        return fallback;
    }
    // stol throws on text without a number and on overflow, and both end in the fallback. A number
    // that fits in long but exceeds the cap is cut to the cap instead. Trailing text is ignored:
    // "12abc" counts as 12.
    try {
        const long value = std::stol(req.get_param_value(name));
        return value < 0 ? fallback : std::min(value, kMaxBytesAsked);
    } catch (...) {
        return fallback;
    }
}

// A throwaway self-signed certificate for 127.0.0.1 and its key; nulls on failure.
bool selfSignedCertificate(X509** cert, EVP_PKEY** key) {
    *key = EVP_EC_gen("P-256");
    *cert = X509_new();
    // One of the two may have been made already; the caller frees both in either case.
    if (*key == nullptr || *cert == nullptr) {
        return false;
    }
    // The field counts from zero, so 2 means X.509 version 3.
    X509_set_version(*cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(*cert), 1);
    // Starting an hour in the past lets a client whose clock runs slightly behind still find the
    // certificate valid. It ends 24 hours from now, so a server that runs longer needs a restart
    // for a new one.
    X509_gmtime_adj(X509_getm_notBefore(*cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(*cert), 24 * 3600);
    X509_set_pubkey(*cert, *key);
    X509_NAME* name = X509_get_subject_name(*cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, which is what makes it self-signed.
    X509_set_issuer_name(*cert, name);
    // Signing comes last because the signature covers every field set above. X509_sign returns the
    // signature's size, or 0 on failure.
    return X509_sign(*cert, *key, EVP_sha256()) > 0;
}

// Returns null only when the certificate could not be made; the plain server does not depend on
// one.
std::unique_ptr<httplib::Server> makeServer(bool tls) {
    if (!tls) {
        return std::make_unique<httplib::Server>();
    }
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
    std::unique_ptr<httplib::Server> server;
    if (selfSignedCertificate(&cert, &key)) {
        server = std::make_unique<httplib::SSLServer>(cert, key);  // keeps its own references
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return server;
}

}  // namespace

bool parseFault(const std::string& name, Fault* out) {
    static const std::pair<const char*, Fault> kNames[] = {
        {"none", Fault::kNone},
        {"slow", Fault::kSlow},
        {"truncated", Fault::kTruncated},
        {"wrong-md5", Fault::kWrongMd5},
        {"drop", Fault::kDrop},
        {"http500", Fault::kHttp500},
        {"bad-signature", Fault::kBadSignature},
        {"unsigned", Fault::kUnsigned},
        {"downgrade", Fault::kDowngrade},
        {"replay", Fault::kReplay},
    };
    // The match is exact, including case. For an unknown name `*out` keeps its value.
    for (const auto& entry : kNames) {
        if (name == entry.first) {
            *out = entry.second;
            return true;
        }
    }
    return false;
}

bool readContentDir(const std::string& dir, std::vector<UpdateFile>* files, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, ec);
    if (ec) {
        *error = "cannot read " + dir + ": " + ec.message();
        return false;
    }
    for (const fs::directory_entry& entry : it) {
        // Directories are walked but not listed themselves, so an empty one leaves no trace in the
        // result.
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        // The name is the path below `dir` with forward slashes on every platform: for `dir`
        // "content", the file content/maps/a.bin becomes "maps/a.bin". The manifest lists this
        // name and the /files/ route looks it up.
        files->push_back({fs::relative(entry.path(), dir).generic_string(), content.str()});
    }
    // Directory iteration has no fixed order; sorting gives the same manifest for the same
    // content. Entries that were in `files` before the call are sorted along with the new ones.
    std::sort(files->begin(), files->end(),
              [](const UpdateFile& a, const UpdateFile& b) { return a.name < b.name; });
    return true;
}

struct UpdateServer::Impl {
    explicit Impl(bool tls)
        : owned(makeServer(tls)),
          noCertificate(!owned),
          server(owned ? *owned : *(owned = std::make_unique<httplib::Server>())) {}

    UpdateServerOptions options;
    // The files never change while the server runs: their digests are taken once, not on
    // every manifest request (and twice for a signed one).
    struct Digests {
        std::string md5;
        std::string sha256;
    };
    // Runs parallel to options.files: entry i belongs to file i.
    std::vector<Digests> digests;
    // Atomic because setFault() may write it while request threads read it.
    std::atomic<Fault> fault{Fault::kNone};
    std::unique_ptr<httplib::Server> owned;
    bool noCertificate;
    httplib::Server& server;
    std::thread thread;
    int port = 0;

    // Held answers wait on this until their client goes or stop() sets `stopping`.
    std::mutex holdMutex;
    std::condition_variable holdWake;
    // Guarded by holdMutex. It is never reset, so after stop() a held answer ends at its first
    // wait.
    bool stopping = false;

    // Waits `step` (less when the server stops); whether the answer should go on: the server
    // still runs and the client is still there.
    bool clientStays(httplib::DataSink& sink, std::chrono::milliseconds step) {
        {
            std::unique_lock<std::mutex> lock(holdMutex);
            // Returns the predicate's value, so true means the server is stopping and false that
            // the step ran out.
            if (holdWake.wait_for(lock, step, [this] { return stopping; })) {
                return false;
            }
        }
        return sink.is_writable();
    }

    // A body that never ends: bytes(offset, n) up to `sent`, `perStep` bytes at a time with
    // `step` between the pieces, then nothing until the client gives up or the server stops.
    // A client only gets out through its own time limit or by closing.
    httplib::ContentProvider heldBody(std::function<std::string(size_t, size_t)> bytes, size_t sent,
                                      size_t perStep, std::chrono::milliseconds step) {
        // The library calls this again with a growing offset until the announced length is
        // reached. `sent` is below that length, so the client keeps waiting for the rest. The
        // lambda holds `this`, so the Impl must outlive every answer.
        return [this, bytes = std::move(bytes), sent, perStep, step](size_t offset, size_t,
                                                                     httplib::DataSink& sink) {
            if (offset < sent) {
                // The first piece goes out at once; each later one waits a step first.
                if (offset > 0 && !clientStays(sink, step)) {
                    return false;
                }
                // The last piece is cut to fit: for a 100-byte file in the slow mode `sent` is 50,
                // which goes out as 16, 16, 16 and 2 bytes.
                const std::string piece = bytes(offset, std::min(perStep, sent - offset));
                return sink.write(piece.data(), piece.size());
            }
            while (clientStays(sink, kHoldPoll)) {
            }
            return false;  // closes the connection
        };
    }

    // Built afresh on each call, but the same options and fault give the same bytes. The signature
    // route relies on this, because it signs a second build and not the text the client fetched.
    std::string manifest() const {
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> json(text);
        // Read once, so a setFault() in the middle cannot mix two modes in one manifest.
        const Fault now = fault.load();
        const char* version = now == Fault::kDowngrade ? "0"
                              : now == Fault::kReplay  ? "1"
                                                       : options.version.c_str();
        json.StartObject();
        json.Key("version");
        json.String(version);
        // The key is left out entirely when rollback is off, not written as false.
        if (options.rollback) {
            json.Key("rollback");
            json.Bool(true);
        }
        json.Key("files");
        json.StartArray();
        for (size_t i = 0; i < options.files.size(); ++i) {
            const UpdateFile& file = options.files[i];
            json.StartObject();
            json.Key("name");
            json.String(file.name.c_str());
            json.Key("size");
            json.Uint64(file.content.size());
            json.Key("md5");
            std::string md5 = digests[i].md5;
            if (now == Fault::kWrongMd5) {
                // Hashing the digest's own text gives another 32 hexadecimal digits, so it passes
                // a format check and fails only against the file. The sha256 below stays right.
                md5 = engine::Md5::hex(md5);  // well formed, and wrong
            }
            json.String(md5.c_str());
            json.Key("sha256");
            json.String(digests[i].sha256.c_str());
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
        return text.GetString();
    }

    // `file` must be an element of options.files: some answers below keep a reference to its
    // content and read it after this method has returned.
    void serveFile(const UpdateFile& file, httplib::Response& res) {
        const std::string& content = file.content;
        // Read once per request, so a later setFault() does not alter an answer already under way.
        switch (fault.load()) {
            case Fault::kHttp500:
                res.status = 500;
                res.set_content("update files are unavailable", "text/plain");
                return;
            case Fault::kTruncated:
                // The announced length is that of the half, so to HTTP the answer is complete;
                // only the manifest's size or digests reveal the loss.
                res.set_content(content.substr(0, content.size() / 2), "application/octet-stream");
                return;
            case Fault::kDrop:
                // Announces the full length but delivers half: for 10 bytes, 5 arrive and then the
                // connection closes, which the client sees as a transport error, unlike the
                // truncated case.
                res.set_content_provider(
                    content.size(), "application/octet-stream",
                    [&content](size_t offset, size_t, httplib::DataSink& sink) {
                        const size_t half = content.size() / 2;
                        if (offset >= half) {
                            return false;  // closes the connection mid-body
                        }
                        sink.write(content.data() + offset, half - offset);
                        return true;
                    });
                return;
            case Fault::kSlow:
                res.set_content_provider(
                    content.size(), "application/octet-stream",
                    heldBody([&content](size_t offset,
                                        size_t length) { return content.substr(offset, length); },
                             content.size() / 2, kSlowBytesPerStep, kSlowStep));
                return;
            // These modes spoil the manifest or its signature, so the files themselves go out
            // whole.
            case Fault::kNone:
            case Fault::kWrongMd5:
            case Fault::kBadSignature:
            case Fault::kUnsigned:
            case Fault::kDowngrade:
            case Fault::kReplay:
                res.set_content(content, "application/octet-stream");
                return;
        }
    }

    static void echo(const httplib::Request& req, httplib::Response& res) {
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> json(text);
        json.StartObject();
        json.Key("method");
        json.String(req.method.c_str());
        json.Key("body");
        // Passing the length keeps zero bytes in the body, which a C string would cut off.
        json.String(req.body.data(), static_cast<rapidjson::SizeType>(req.body.size()));
        json.Key("headers");
        json.StartObject();
        for (const auto& header : req.headers) {
            std::string name = header.first;
            // Header names are case-insensitive, so a test can look up one spelling. A header sent
            // twice appears as two members with the same key.
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            json.Key(name.c_str());
            json.String(header.second.c_str());
        }
        json.EndObject();
        json.EndObject();
        res.set_header("X-Echo-Method", req.method);
        res.set_content(text.GetString(), "application/json");
    }

    void routes() {
        // One request per connection: a client's idle keep-alive connection would hold stop()
        // until it timed out.
        server.set_keep_alive_max_count(1);
        server.Get("/manifest.json", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(manifest(), "application/json");
        });
        server.Get("/manifest.json.sig", [this](const httplib::Request&, httplib::Response& res) {
            const Fault now = fault.load();
            // An unsigned update answers 404, whether there is no key or the fault hides the
            // signature.
            if (!options.signingKey || now == Fault::kUnsigned) {
                res.status = 404;
                res.set_content("the manifest is not signed", "text/plain");
                return;
            }
            // Signs the manifest as the current fault shapes it, so the downgrade and replay
            // manifests carry a valid signature and a client has to reject them by their version.
            std::string signature = options.signingKey->sign(manifest());
            if (now == Fault::kBadSignature) {
                // Changes one digit to a different one, "a3..." to "03..." and "0f..." to "1f...",
                // so the text keeps its length and alphabet but no longer verifies.
                signature[0] = signature[0] == '0' ? '1' : '0';
            }
            // A newline follows the digits, so a client must trim it before decoding.
            res.set_content(signature + "\n", "text/plain");
        });
        // The pattern also takes slashes, so names in subdirectories work. The name is only
        // compared with the loaded list; no path is opened, and a file added to the directory
        // later is not found.
        server.Get("/files/(.+)", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string name = req.matches[1];
            for (const UpdateFile& file : options.files) {
                if (file.name == name) {
                    serveFile(file, res);
                    return;
                }
            }
            res.status = 404;
        });
        server.Get("/echo", echo);
        server.Post("/echo", echo);
        server.Put("/echo", echo);
        server.Delete("/echo", echo);
        server.Patch("/echo", echo);
        server.Get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const long left = std::stol(req.matches[1]);
            if (left <= 0) {
                res.set_content("landed", "text/plain");
                return;
            }
            // Each hop counts down by one: /redirect/3 goes to 2, 1 and 0, so the client follows
            // three redirects before it reads "landed".
            res.set_redirect("/redirect/" + std::to_string(left - 1));
        });
        server.Get("/hold", [this](const httplib::Request& req, httplib::Response& res) {
            const auto total = static_cast<size_t>(numberParam(req, "n", 1024));
            // Sends the first half as one piece and then holds: with the default of 1024 the
            // client gets 512 bytes and waits for the rest.
            res.set_content_provider(total, "application/octet-stream",
                                     heldBody(patternBytes, total / 2, total / 2, kHoldPoll));
        });
        server.Get("/bytes", [](const httplib::Request& req, httplib::Response& res) {
            const auto total = static_cast<size_t>(numberParam(req, "n", 0));
            // Sends at most 64 KiB per call and leaves the rest to the next one, so a large body
            // is never in memory as a whole. 100000 bytes go out as 65536 and 34464.
            const auto piece = [](size_t offset, size_t length, httplib::DataSink& sink) {
                const std::string bytes = patternBytes(offset, std::min(length, kPieceBytes));
                sink.write(bytes.data(), bytes.size());
                return true;
            };
            // Only the parameter's presence counts, so chunked=0 is chunked as well.
            if (req.has_param("chunked")) {
                res.set_chunked_content_provider(
                    "application/octet-stream",
                    [total, piece](size_t offset, httplib::DataSink& sink) {
                        // A chunked body has no announced length, so the provider must say itself
                        // when it ends; without done() the library would go on asking.
                        if (offset >= total) {
                            sink.done();
                            return true;
                        }
                        return piece(offset, total - offset, sink);
                    });
            } else {
                res.set_content_provider(total, "application/octet-stream", piece);
            }
        });
        server.Get("/drop", [](const httplib::Request& req, httplib::Response& res) {
            const auto total = static_cast<size_t>(numberParam(req, "n", 1024));
            res.set_content_provider(total, "application/octet-stream",
                                     [total](size_t offset, size_t, httplib::DataSink& sink) {
                                         // Returning false breaks off the answer after half of the
                                         // announced bytes. This route does so whatever the
                                         // current fault is.
                                         if (offset >= total / 2) {
                                             return false;
                                         }
                                         const std::string bytes =
                                             patternBytes(offset, total / 2 - offset);
                                         sink.write(bytes.data(), bytes.size());
                                         return true;
                                     });
        });
        server.Get("/status", [](const httplib::Request& req, httplib::Response& res) {
            // Any code that parses is passed on as it is; a missing or negative one gives 200.
            res.status = static_cast<int>(numberParam(req, "code", 200));
            res.set_content("status " + std::to_string(res.status), "text/plain");
        });
    }
};

UpdateServer::UpdateServer(UpdateServerOptions options)
    : impl(std::make_unique<Impl>(options.tls)) {
    impl->fault.store(options.fault);
    impl->options = std::move(options);
    // Reads the files from impl->options, because `options` has been moved from by now.
    for (const UpdateFile& file : impl->options.files) {
        impl->digests.push_back(
            {engine::Md5::hex(file.content), engine::Sha256::hex(file.content)});
    }
    impl->routes();
}

// The listener thread uses the Impl, so it must be joined before the Impl is destroyed.
UpdateServer::~UpdateServer() {
    stop();
}

bool UpdateServer::start(int port, std::string* error) {
    Impl& state = *impl;
    if (state.noCertificate || !state.server.is_valid()) {
        *error = "cannot make the TLS certificate";
        return false;
    }
    // Binding happens on the caller's thread, so a port in use is reported here and port() is
    // known before the listener runs. If binding to a given port fails, state.port stays 0 and the
    // check below catches it, along with the negative result of a failed free choice.
    if (port == 0) {
        state.port = state.server.bind_to_any_port("127.0.0.1");
    } else if (state.server.bind_to_port("127.0.0.1", port)) {
        state.port = port;
    }
    if (state.port <= 0) {
        state.port = 0;
        *error = "cannot listen on 127.0.0.1:" + std::to_string(port);
        return false;
    }
    state.thread = std::thread([&state] { state.server.listen_after_bind(); });
    // stop() only reaches a server that runs; wait for it so an early stop() is not lost.
    while (!state.server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void UpdateServer::stop() {
    {
        std::lock_guard<std::mutex> lock(impl->holdMutex);
        // Set before the join: a held answer ends only when its client leaves or this flag is set,
        // so joining first could wait for as long as a client stays.
        impl->stopping = true;
    }
    impl->holdWake.notify_all();
    // False before start() and after an earlier stop(), which makes a repeated call harmless.
    if (impl->thread.joinable()) {
        impl->server.stop();
        impl->thread.join();
    }
}

int UpdateServer::port() const {
    // Zero until start() succeeds; the number stays after stop().
    return impl->port;
}

std::string UpdateServer::baseUrl() const {
    return (impl->options.tls ? "https://127.0.0.1:" : "http://127.0.0.1:") +
           std::to_string(impl->port);
}

void UpdateServer::setFault(Fault fault) {
    // Takes effect with the next request that reads the fault.
    impl->fault.store(fault);
}

}  // namespace zelupdate
