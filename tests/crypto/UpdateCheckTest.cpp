// The hot update's checks: the publisher's signature over the manifest's exact bytes, under the
// build's key, and SHA-256 of bytes and files; and what the Crypto table gives scripts of them.
#include "crypto/UpdateCheck.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "crypto/lua/CryptoLua.h"
#include "script/ScriptTestSupport.h"
#include "server/update/SigningKey.h"
#include "support/ScriptPosition.h"
#include "support/TempDir.h"
#include "zel/build_settings.h"

namespace {

using zelframe::crypto::sha256FileHex;
using zelframe::crypto::sha256Hex;
using zelframe::crypto::verifyManifestSignature;
using zelupdate::SigningKey;

std::unique_ptr<SigningKey> demoKey() {
    std::string error;
    auto key = SigningKey::load(ZEL_UPDATE_SIGNING_KEY_FILE, &error);
    EXPECT_TRUE(key) << error;
    return key;
}

// The build's public key is the demo's signing key's public half, so the demo's updates pass.
TEST(UpdateCheck, BuildKeyIsTheDemoKeysPublicHalf) {
    EXPECT_EQ(demoKey()->publicKeyHex(), ZEL_UPDATE_PUBLIC_KEY);
}

// Only the publisher's signature over exactly these bytes passes; everything else is refused
// with the reason.
TEST(UpdateCheck, SignatureChecks) {
    const auto key = demoKey();
    const auto other = SigningKey::generate();
    ASSERT_TRUE(other);
    const std::string manifest = R"({"version":"2","files":[]})";
    const std::string good = key->sign(manifest);
    ASSERT_EQ(good.size(), 128u);
    std::string flipped = good;
    flipped[10] = flipped[10] == 'a' ? 'b' : 'a';
    std::string upper = good;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const char* kMismatch = "the signature does not match the manifest under the game's update key";
    const char* kForm = "the signature is not 128 hexadecimal digits";
    struct Case {
        const char* what;
        std::string manifest;
        std::string signature;
        const char* reason;  // null: accepted
    };
    const Case cases[] = {
        {"the publisher's signature", manifest, good, nullptr},
        {"with a line end, as served", manifest, good + "\r\n", nullptr},
        {"in capitals", manifest, upper, nullptr},
        {"by another key", manifest, other->sign(manifest), kMismatch},
        {"one byte of the manifest changed", R"({"version":"3","files":[]})", good, kMismatch},
        {"the manifest with a byte more", manifest + " ", good, kMismatch},
        {"one digit of the signature changed", manifest, flipped, kMismatch},
        {"empty", manifest, "", kForm},
        {"cut short", manifest, good.substr(0, 126), kForm},
        {"a byte more", manifest, good + "00", kForm},
        {"not hexadecimal", manifest, "zz" + good.substr(2), kForm},
        {"a zero byte inside", manifest,
         good.substr(0, 64) + std::string(1, '\0') + good.substr(65), kForm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason;
        EXPECT_EQ(verifyManifestSignature(c.manifest, c.signature, &reason), c.reason == nullptr);
        EXPECT_EQ(reason, c.reason ? c.reason : "");
    }
    std::string reason;
    EXPECT_FALSE(verifyManifestSignature(manifest, good, "abcd", &reason));
    EXPECT_EQ(reason, "the game's update key is not 64 hexadecimal digits");
    EXPECT_TRUE(
        verifyManifestSignature(manifest, other->sign(manifest), other->publicKeyHex(), &reason));
}

// Known digests; a file reads like its bytes, and what is no regular file has no digest.
TEST(UpdateCheck, Sha256) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    zeltest::TempDir dir;
    const std::string big(3u << 20, 'x');  // more than one read piece
    const std::string path = dir.write("big.bin", big);
    EXPECT_EQ(sha256FileHex(path.c_str()), sha256Hex(big));
    EXPECT_EQ(sha256FileHex((dir.dir() + "missing").c_str()), std::nullopt);
    EXPECT_EQ(sha256FileHex(dir.str().c_str()), std::nullopt);
    EXPECT_EQ(sha256FileHex("/dev/zero"), std::nullopt);
    EXPECT_EQ(sha256FileHex(nullptr), std::nullopt);
}

// A new key is saved for its owner only and never over another file; it loads back as the same
// key, and what is no Ed25519 private key does not load.
TEST(UpdateCheck, SigningKeyFiles) {
    zeltest::TempDir dir;
    const auto key = SigningKey::generate();
    ASSERT_TRUE(key);
    const std::string path = dir.dir() + "publisher.pem";
    std::string error;
    ASSERT_TRUE(key->save(path, &error)) << error;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(key->save(path, &error));
    EXPECT_NE(error.find("cannot create " + path), std::string::npos) << error;
    const auto loaded = SigningKey::load(path, &error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->publicKeyHex(), key->publicKeyHex());
    std::string reason;
    EXPECT_TRUE(verifyManifestSignature("m", loaded->sign("m"), key->publicKeyHex(), &reason));

    const std::string ecKey = dir.write("ec.pem", R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgg1+Ps3114raPiCHI
GMDOaiU2x3XetQjmdxJhftRt/cKhRANCAASzR/aYg+QB7CM8aGXPW+E90oeSAfZw
zGLQs8rQFRBhyTw0+AxDZCULMG6H3+AaQJufzvi8Sx3Wa6l3xwMX3lbW
-----END PRIVATE KEY-----
)");
    for (const std::string& bad : {ecKey, dir.write("text.pem", "not a key"), dir.dir() + "none"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(SigningKey::load(bad, &error));
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
}

class UpdateCheckLua : public zeltest::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        zelframe::registerCryptoTable(L());
    }
    // The values a chunk returns, joined by "|", nil as "nil".
    std::string run(const std::string& chunk) {
        const std::string code =
            "local function all(...) local n = select('#', ...) "
            "local t = {} for i = 1, n do t[i] = tostring((select(i, ...))) "
            "end return table.concat(t, '|') end "
            "__result = all((function() " +
            chunk + " end)())";
        EXPECT_EQ(engine().executeString(code), 0) << code;
        lua_getglobal(L(), "__result");
        std::string out = lua_tostring(L(), -1) ? lua_tostring(L(), -1) : "(none)";
        lua_pop(L(), 1);
        return out;
    }
};

// Scripts get the digests and the signature check: true alone, or false and the reason; wrong
// arguments raise like every other Crypto entry.
TEST_F(UpdateCheckLua, ScriptEntries) {
    const auto key = demoKey();
    const std::string manifest = "{\"version\":\"2\"}";
    lua_pushlstring(L(), manifest.data(), manifest.size());
    lua_setglobal(L(), "manifest");
    lua_pushstring(L(), key->sign(manifest).c_str());
    lua_setglobal(L(), "signature");
    EXPECT_EQ(run("return Crypto:verifyUpdateManifest(manifest, signature)"), "true");
    EXPECT_EQ(run("return Crypto:verifyUpdateManifest(manifest .. ' ', signature)"),
              "false|the signature does not match the manifest under the game's update key");
    EXPECT_EQ(run("return Crypto:verifyUpdateManifest(manifest, 'x')"),
              "false|the signature is not 128 hexadecimal digits");
    EXPECT_EQ(run("return Crypto:SHA256('abc')"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    zeltest::TempDir dir;
    const std::string path = dir.write("data.bin", "abc");
    EXPECT_EQ(run("return Crypto:SHA256BigFile('" + path + "')"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(run("return Crypto:SHA256BigFile('/dev/zero')"), "nil");
    EXPECT_EQ(run("return Crypto:SHA256BigFile('" + dir.dir() + "missing')"), "nil");
    for (const char* call :
         {"Crypto:verifyUpdateManifest(manifest)", "Crypto:verifyUpdateManifest(manifest, {})",
          "Crypto.verifyUpdateManifest(manifest, signature)", "Crypto:SHA256()",
          "Crypto:SHA256BigFile('a', 'b')"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(
            run(std::string("local ok = pcall(function() return ") + call + " end) return ok"),
            "false");
    }
    EXPECT_EQ(zeltest::afterScriptPosition(
                  run("local ok, e = pcall(function() return Crypto:SHA256BigFile('" + path +
                      "\\0.other') end) return e")),
              "SHA256BigFile: path contains a zero byte");
}

}  // namespace
