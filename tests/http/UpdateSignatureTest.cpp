// The demo's hot update against a hostile update server written here: only a manifest signed
// by the publisher, naming a version the game may take, installs; everything else is refused
// with its reason and leaves the installed files byte for byte.
#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "engine/zip/Md5.h"
#include "engine/zip/Sha256.h"
#include "http/UpdateRun.h"
#include "server/update/SigningKey.h"
#include "support/TempDir.h"

namespace {

using zeltest::expectLine;
using zeltest::fileBytes;
using zeltest::HostRun;
using zeltest::runHost;
using zeltest::snapshot;
using zelupdate::SigningKey;

// Serves exactly the bytes it is given: a manifest, its signature, files.
class HostileServer {
public:
    HostileServer(std::string manifest, std::string signature,
                  std::map<std::string, std::string> files)
        : manifestBytes(std::move(manifest)),
          signatureBytes(std::move(signature)),
          fileBytesByName(std::move(files)) {
        server.set_keep_alive_max_count(1);
        server.Get("/manifest.json", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(manifestBytes, "application/json");
        });
        server.Get("/manifest.json.sig", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(signatureBytes, "text/plain");
        });
        server.Get("/files/(.+)", [this](const httplib::Request& req, httplib::Response& res) {
            const auto found = fileBytesByName.find(req.matches[1]);
            if (found == fileBytesByName.end()) {
                res.status = 404;
                return;
            }
            res.set_content(found->second, "application/octet-stream");
        });
        listenPort = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) {  // a state to wait for, not a time
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~HostileServer() {
        server.stop();
        thread.join();
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(listenPort); }

private:
    std::string manifestBytes;
    std::string signatureBytes;
    std::map<std::string, std::string> fileBytesByName;
    httplib::Server server;
    std::thread thread;
    int listenPort = 0;
};

// The demo's update as served: its files, and a manifest listing them as `version`.
struct Update {
    std::map<std::string, std::string> files;
    std::string manifest(const std::string& version, bool rollback = false) const {
        std::string text = "{\"version\":\"" + version + "\"";
        if (rollback) {
            text += ",\"rollback\":true";
        }
        text += ",\"files\":[";
        const char* comma = "";
        for (const auto& [name, bytes] : files) {
            text += comma;
            text += "{\"name\":\"" + name + "\",\"size\":" + std::to_string(bytes.size()) +
                    ",\"md5\":\"" + engine::Md5::hex(bytes) + "\",\"sha256\":\"" +
                    engine::Sha256::hex(bytes) + "\"}";
            comma = ",";
        }
        return text + "]}";
    }
};

Update demoUpdate() {
    Update update;
    for (const char* name : {"lib/launcher.lib", "res/update_note.txt"}) {
        update.files[name] = fileBytes(std::string(ZEL_DEMO_UPDATE_DIR) + "/" + name);
        EXPECT_FALSE(update.files[name].empty()) << name;
    }
    return update;
}

std::unique_ptr<SigningKey> demoKey() {
    std::string error;
    auto key = SigningKey::load(ZEL_UPDATE_SIGNING_KEY_FILE, &error);
    EXPECT_TRUE(key) << error;
    return key;
}

// Runs the demo on a writable folder holding an earlier update, against `server`.
HostRun runAgainst(const HostileServer& server, const zeltest::TempDir& writable) {
    return runHost("--no-update-server" + zeltest::kUpdateRunOptions + writable.str(),
                   "ZEL_UPDATE_SERVER=" + server.address());
}

// What an attacker between the game and its server can serve: each is refused, before any
// file is installed, and the earlier update stays byte for byte.
TEST(UpdateSignature, HostileManifestsAreRefused) {
    const Update update = demoUpdate();
    const auto key = demoKey();
    const auto other = SigningKey::generate();
    ASSERT_TRUE(key && other);
    const std::string v2 = update.manifest("2");

    Update alteredFile = update;
    std::string& lib = alteredFile.files["lib/launcher.lib"];
    lib[lib.size() / 2] = static_cast<char>(lib[lib.size() / 2] ^ 1);  // same size, one bit
    std::string alteredManifest = v2;
    alteredManifest.replace(alteredManifest.find("\"2\""), 3, "\"9\"");

    struct Case {
        const char* what;
        std::string manifest;
        std::string signature;
        std::map<std::string, std::string> files;
        const char* line;
    };
    const Case cases[] = {
        {"unsigned", v2, "", update.files,
         "[update] the manifest's signature does not check out (the signature is not 128 "
         "hexadecimal digits); version 1 stays"},
        {"signed by another key", v2, other->sign(v2), update.files,
         "[update] the manifest's signature does not check out (the signature does not match "
         "the manifest under the game's update key); version 1 stays"},
        {"a byte of the manifest changed", alteredManifest, key->sign(v2), update.files,
         "[update] the manifest's signature does not check out (the signature does not match"},
        {"a byte of a file changed", v2, key->sign(v2), alteredFile.files,
         "[update] lib/launcher.lib does not check out ("},
        {"a downgrade", update.manifest("0"), key->sign(update.manifest("0")), update.files,
         "[update] version 0 is older than version 1 and not signed as a rollback: refused"},
        {"an older manifest replayed", update.manifest("1"), key->sign(update.manifest("1")),
         update.files,
         "[update] version 1 again with other files, not signed as a rollback: refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostileServer server(c.manifest, c.signature, c.files);
        zeltest::TempDir writable;
        zeltest::installEarlierUpdate(writable);
        const auto before = snapshot(writable.str());

        const HostRun run = runAgainst(server, writable);
        EXPECT_EQ(run.status, 0) << run.output;
        expectLine(run, c.line);
        EXPECT_EQ(run.output.find("installed; the next launch runs it"), std::string::npos)
            << run.output;
        EXPECT_EQ(snapshot(writable.str()), before);
    }
}

// The same server with the publisher's signature installs; so does an older version when the
// signed manifest says it is a rollback.
TEST(UpdateSignature, SignedManifestsInstall) {
    const Update update = demoUpdate();
    const auto key = demoKey();
    ASSERT_TRUE(key);
    struct Case {
        const char* what;
        std::string manifest;
        const char* line;
    };
    const Case cases[] = {
        {"a newer version", update.manifest("2"),
         "[update] version 2 installed; the next launch runs it"},
        {"a rollback", update.manifest("0", true),
         "[update] version 0 installed; the next launch runs it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostileServer server(c.manifest, key->sign(c.manifest) + "\n", update.files);
        zeltest::TempDir writable;
        zeltest::installEarlierUpdate(writable);
        const HostRun run = runAgainst(server, writable);
        EXPECT_EQ(run.status, 0) << run.output;
        expectLine(run, "[update] manifest signature verified");
        expectLine(run, c.line);
        EXPECT_EQ(fileBytes(writable.dir() + "upd/lib/launcher.lib"),
                  update.files.at("lib/launcher.lib"));
    }
}

}  // namespace
