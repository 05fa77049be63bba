// The script Crypto table inside the real script engine: round trips, formats, arguments.
#include "crypto/lua/CryptoLua.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "crypto/Crypto.h"
#include "engine/files/FileSearch.h"
#include "script/ScriptTestSupport.h"
#include "support/ScriptPosition.h"
#include "support/TempDir.h"

using zelframe::Crypto;
using zelframe::registerCryptoTable;
using zeltest::ScriptTest;

namespace {

using zeltest::TempDir;

class CryptoLua : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        registerCryptoTable(L());
    }
    void TearDown() override {
        engine::FileSearch::getInstance().reset();
        ScriptTest::TearDown();
    }

    // The message of the error a call raises, after the script position it starts with; ""
    // when the call succeeds.
    std::string errorOf(const std::string& call) {
        const std::string message = runChunk("local ok, e = pcall(function() return " + call +
                                             " end) if ok then return '' end return tostring(e)");
        return message.empty() ? message : zeltest::afterScriptPosition(message);
    }
};

std::string native(const char* text, const char* key) {
    testing::internal::CaptureStdout();
    std::unique_ptr<char, decltype(&std::free)> out(Crypto::encryptDes(text, key), &std::free);
    testing::internal::GetCapturedStdout();
    return out.get();
}

// OpenSSL's own AES-256-CBC decryption of the documented format: IV, then ciphertext.
std::string opensslDecrypt(const std::string& data, std::string key) {
    key.resize(32, '\0');
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.data()), bytes);
    std::string out(data.size(), '\0');
    int n = 0;
    int last = 0;
    auto* o = reinterpret_cast<unsigned char*>(&out[0]);
    EXPECT_EQ(EVP_DecryptUpdate(ctx.get(), o, &n, bytes + 16, static_cast<int>(data.size() - 16)),
              1);
    EXPECT_EQ(EVP_DecryptFinal_ex(ctx.get(), o + n, &last), 1);
    out.resize(static_cast<size_t>(n + last));
    return out;
}

}  // namespace

// Every cipher and coding gives back exactly what went in, zero bytes and long texts included.
TEST_F(CryptoLua, RoundTrips) {
    const char* pairs[][2] = {{"encryptAES256", "decryptAES256"}, {"encryptXXTEA", "decryptXXTEA"}};
    const std::string texts = "{'', 'a', '0123456789abcdef', 'with\\0zero', string.rep('x', 5000)}";
    for (const auto& pair : pairs) {
        EXPECT_EQ(runChunk(std::string("for _, t in ipairs(") + texts + ") do " +
                           "local c = Crypto:" + pair[0] + "(t, 'the key') " +
                           "if c == t or Crypto:" + pair[1] +
                           "(c, 'the key') ~= t then return t end " + "end return 'ok'"),
                  "ok")
            << pair[0];
    }
    EXPECT_EQ(runChunk("for _, t in ipairs(" + texts + ") do " +
                       "if Crypto:decodeBase64(Crypto:encodeBase64(t)) ~= t then return t end " +
                       "end return 'ok'"),
              "ok");
}

// AES output is a fresh IV then CBC with PKCS #7 under the zero-filled key; OpenSSL agrees.
TEST_F(CryptoLua, AesFormat) {
    const std::string a = runChunk("return Crypto:encryptAES256('sixteen bytes!!!', 'k')");
    const std::string b = runChunk("return Crypto:encryptAES256('sixteen bytes!!!', 'k')");
    EXPECT_EQ(a.size(), 16u + 32u);
    EXPECT_NE(a, b);
    EXPECT_EQ(opensslDecrypt(a, "k"), "sixteen bytes!!!");
    EXPECT_EQ(runChunk("return #Crypto:encryptAES256('', string.rep('k', 40))"), "32");
    // Too short or not whole blocks: nil. A tampered last block never gives the text back
    // (CBC has no integrity check: about one tampering in 256 still ends in valid padding).
    EXPECT_EQ(runChunk("return Crypto:decryptAES256(string.rep('a', 16), 'k')"), "(nil)");
    EXPECT_EQ(runChunk("return Crypto:decryptAES256(string.rep('a', 33), 'k')"), "(nil)");
    EXPECT_EQ(runChunk("local c = Crypto:encryptAES256('x', 'k') "
                       "local t = c:sub(1, 31) .. string.char((c:byte(32) + 1) % 256) "
                       "return tostring(Crypto:decryptAES256(t, 'k') ~= 'x')"),
              "true");
    EXPECT_EQ(runChunk("local c = Crypto:encryptAES256('secret', 'k') "
                       "return tostring(Crypto:decryptAES256(c, 'other') == 'secret')"),
              "false");
}

// Known digests and codings, and nil for what does not decode.
TEST_F(CryptoLua, DigestsAndCodings) {
    EXPECT_EQ(runChunk("return Crypto:MD5('')"), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(runChunk("return Crypto:MD5('abc')"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(runChunk("return Crypto:encodeBase64('hello')"), "aGVsbG8=");
    EXPECT_EQ(runChunk("return Crypto:decodeBase64('aGVsbG8=')"), "hello");
    EXPECT_EQ(runChunk("return Crypto:decodeBase64('not base64!')"), "(nil)");
    EXPECT_EQ(runChunk("return Crypto:decryptXXTEA('short', 'k')"), "(nil)");
    EXPECT_EQ(runChunk("return Crypto:decryptXXTEA(Crypto:encryptXXTEA('t', 'k1'), 'k2')"),
              "(nil)");
}

// MD5File searches like any resource; MD5BigFile takes a file-system path, gives zeros
// for a file it cannot open and refuses a path with a zero byte (not hashing a shorter one).
// Neither reads a device: /dev/zero would never end.
TEST_F(CryptoLua, FileDigests) {
    TempDir dir;
    const std::string path = dir.write("res/data.bin", "abc");
    engine::FileSearch::getInstance().setSearchPaths({dir.dir() + "res/"});
    EXPECT_EQ(runChunk("return Crypto:MD5File('data.bin')"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(runChunk("return Crypto:MD5File('missing.bin')"), "(nil)");
    EXPECT_EQ(runChunk("return Crypto:MD5File('/dev/zero')"), "(nil)");
    EXPECT_EQ(runChunk("return Crypto:MD5BigFile('/dev/zero')"), std::string(32, '0'));
    EXPECT_EQ(runChunk("return Crypto:MD5BigFile('" + path + "')"),
              "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(runChunk("return Crypto:MD5BigFile('data.bin')"), std::string(32, '0'));
    EXPECT_EQ(errorOf("Crypto:MD5BigFile('" + path + "\\0.other')"),
              "MD5BigFile: path contains a zero byte");
}

// The DES entries give the native result (also inside a coroutine), trace each block, ignore
// further arguments, take numbers as their text, and decryptDes gives nil.
TEST_F(CryptoLua, DesEntries) {
    const std::string expected = native("abcd", "12345678");
    const std::string number = native("42", "12345678");
    testing::internal::CaptureStdout();
    const std::string plain = runChunk("return Crypto:encryptDes('abcd', '12345678')");
    const std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_EQ(plain, expected);
    EXPECT_EQ(plain.size(), 32u);
    EXPECT_EQ(trace, "E: " + plain.substr(0, 16) + "\nE: " + plain.substr(16) + "\n");

    testing::internal::CaptureStdout();
    EXPECT_EQ(runChunk("return Crypto:encryptDes('abcd', '12345678', 'extra', {})"), plain);
    EXPECT_EQ(runChunk("return Crypto:encryptDes(42, 12345678)"), number);
    EXPECT_EQ(runChunk("local outer = 'kept' "
                       "local c = coroutine.wrap(function() return Crypto:encryptDes('abcd', "
                       "'12345678') end)() "
                       "return c .. outer"),
              plain + "kept");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(runChunk("return tostring(Crypto:decryptDes(string.rep('0', 16), 'k', 'extra'))"),
              "nil");
    EXPECT_EQ(runChunk("return select('#', Crypto:decryptDes('a', 'k'))"), "1");
}

// Wrong arguments raise the tolua++ error naming the function; nothing runs.
TEST_F(CryptoLua, ArgumentChecks) {
    const char* cases[][2] = {
        {"Crypto:encryptDes('a')", "encryptDes"},
        {"Crypto:encryptDes(nil, 'k')", "encryptDes"},
        {"Crypto.encryptDes('a', 'k')", "encryptDes"},
        {"Crypto:decryptDes({}, 'k')", "decryptDes"},
        {"Crypto:MD5BigFile()", "MD5BigFile"},
        {"Crypto:MD5BigFile('a', 'b')", "MD5BigFile"},
        {"Crypto:encryptAES256('a', 'k', 'x')", "encryptAES256"},
        {"Crypto:decryptAES256('a')", "decryptAES256"},
        {"Crypto:encryptXXTEA(true, 'k')", "encryptXXTEA"},
        {"Crypto:decryptXXTEA('a', 'k', 1)", "decryptXXTEA"},
        {"Crypto:encodeBase64()", "encodeBase64"},
        {"Crypto:decodeBase64('a', 'b')", "decodeBase64"},
        {"Crypto:MD5(nil)", "MD5"},
        {"Crypto:MD5File('a', 'b')", "MD5File"},
    };
    for (const auto& c : cases) {
        const std::string message = errorOf(c[0]);
        EXPECT_EQ(message.rfind(std::string("error in function '") + c[1] + "'.\n", 0), 0u)
            << c[0] << " -> " << message;
    }
    EXPECT_NE(
        errorOf("Crypto:encryptDes(nil, 'k')").find("argument #1 is 'nil'; 'string' expected"),
        std::string::npos);
}
