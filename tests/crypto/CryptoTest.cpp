// Tests of DES to hexadecimal on whole texts.
#include "crypto/Crypto.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "OpensslDes.h"
#include "support/TempDir.h"

using zelframe::Crypto;

namespace {

using zeltest::OpensslDes;
using zeltest::TempDir;

struct Freer {
    void operator()(char* p) const { std::free(p); }
};

// Runs encryptDes, collecting its standard output too.
struct DesRun {
    std::string hex;
    std::string trace;
};

DesRun runDes(const std::string& text, const std::string& key) {
    testing::internal::CaptureStdout();
    std::unique_ptr<char, Freer> out(
        Crypto::encryptDes(text.data(), text.size(), key.data(), key.size()));
    DesRun run;
    run.trace = testing::internal::GetCapturedStdout();
    run.hex = out ? out.get() : "(null)";
    return run;
}

std::string encryptCString(const char* text, const char* key) {
    testing::internal::CaptureStdout();
    std::unique_ptr<char, Freer> out(Crypto::encryptDes(text, key));
    testing::internal::GetCapturedStdout();
    return out ? out.get() : "(null)";
}

std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 0xFu];
    }
    return hex;
}

// The frame rebuilt from its description: four-character length field, text, 1-8 zeros.
std::string referenceFrame(const std::string& text) {
    const size_t length = text.size();
    std::string field = std::to_string(length);
    field = length < 1000 ? std::string(4 - field.size(), '0') + field : "0" + field.substr(0, 3);
    std::string frame = field + text;
    frame.append(8 - frame.size() % 8, '\0');
    return frame;
}

std::string referenceDes(const std::string& text, const std::string& key) {
    std::string key8 = key.substr(0, 8);
    key8.resize(8, '\0');
    return toHex(OpensslDes::instance().encrypt(key8, referenceFrame(text)));
}

std::string bytesOf(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(count, '\0');
    for (char& c : out) {
        c = static_cast<char>(random() & 0xFFu);
    }
    return out;
}

// Output length, content and trace lines agree with OpenSSL over an independently built frame,
// across block boundaries, the length-field overflow and every kind of key.
TEST(CryptoEncryptDes, FrameMatchesIndependentComputation) {
    ZEL_REQUIRE_OPENSSL_DES();
    struct Case {
        const char* what;
        std::string text;
        std::string key;
        size_t hexDigits;
    };
    const std::string key8 = "k3y\x80\xff#@!";
    const Case cases[] = {
        {"empty text: one block", "", key8, 16},
        {"3 bytes: one block", "abc", key8, 16},
        {"4 bytes: a second, all-zero block", "abcd", key8, 32},
        {"12 bytes: a whole zero block follows", "hello world!", key8, 48},
        {"bytes of 0x80 and above", bytesOf(37, 1), key8, 96},
        {"zero bytes inside an explicit length", std::string("a\0b\0c", 5), key8, 32},
        {"999 bytes: 0999", bytesOf(999, 2), key8, 2016},
        {"1000 bytes: field 0100", bytesOf(1000, 3), key8, 2016},
        {"1234 bytes: field 0123", bytesOf(1234, 4), key8, 2480},
        {"123456 bytes: field 0123", bytesOf(123456, 5), key8, 246928},
        {"16-byte key", "text", "0123456789abcdef", 32},
        {"3-byte key, zero filled", "text", "abc", 32},
        {"empty key", "text", "", 32},
        {"key with high bytes", "text", "\xfe\xdc\xba\x98\x76\x54\x32\x10", 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DesRun run = runDes(c.text, c.key);
        ASSERT_EQ(run.hex.size(), c.hexDigits);
        EXPECT_EQ(run.hex, referenceDes(c.text, c.key));
        std::string trace;
        for (size_t i = 0; i < run.hex.size(); i += 16) {
            trace += "E: " + run.hex.substr(i, 16) + "\n";
        }
        EXPECT_EQ(run.trace, trace);
    }
}

// Same input, same output; equal 8-byte blocks give equal 16-digit groups.
TEST(CryptoEncryptDes, IsDeterministicPerBlock) {
    // Frame: "0020abcd" "XXXXXXXX" "XXXXXXXX" and a block of zeros.
    const std::string text = "abcdXXXXXXXXXXXXXXXX";
    const std::string first = runDes(text, "secret!!").hex;
    EXPECT_EQ(runDes(text, "secret!!").hex, first);
    ASSERT_EQ(first.size(), 64u);
    EXPECT_EQ(first.substr(16, 16), first.substr(32, 16));
    EXPECT_NE(first.substr(0, 16), first.substr(16, 16));
    EXPECT_NE(first.substr(32, 16), first.substr(48, 16));
}

// Only the key's first 8 bytes count; a short key reads as zero-filled; texts end at a zero.
TEST(CryptoEncryptDes, KeyAndTextAsCStrings) {
    EXPECT_EQ(encryptCString("payload", "abcdefghABCDEFGH"), encryptCString("payload", "abcdefgh"));
    EXPECT_NE(encryptCString("payload", "abcdefgj"), encryptCString("payload", "abcdefgh"));
    EXPECT_EQ(encryptCString("payload", "abc"),
              runDes("payload", std::string("abc\0\0\0\0\0", 8)).hex);
    EXPECT_EQ(encryptCString("ab\0cd", "abcdefgh"), encryptCString("ab", "abcdefgh"));
    EXPECT_EQ(encryptCString(nullptr, nullptr), encryptCString("", ""));
    EXPECT_EQ(Crypto::decryptDes("00", "abcdefgh"), nullptr);
}

std::string md5sumOf(const std::string& path) {
    const std::string command = "md5sum '" + path + "'";
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    char line[128] = {};
    if (!pipe || std::fgets(line, sizeof line, pipe.get()) == nullptr) {
        return "md5sum failed";
    }
    return std::string(line, 32);
}

// The digest equals md5sum's around the 1 MiB read size and over several pieces.
TEST(CryptoMD5BigFile, MatchesMd5sum) {
    const TempDir dir;
    constexpr size_t kMiB = size_t{1} << 20;
    const size_t sizes[] = {0, kMiB - 1, kMiB, kMiB + 1, 5 * kMiB};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string path = dir.write("f" + std::to_string(size), bytesOf(size, 9));
        EXPECT_EQ(Crypto::MD5BigFileHex(path.c_str()), md5sumOf(path));
    }
}

// A missing file, a directory, a device that never ends and a pipe nobody writes give 32
// zeros at once and leave the digest buffer alone (the device was once read forever).
TEST(CryptoMD5BigFile, UnreadableGivesZeros) {
    const TempDir dir;
    const std::string pipe = dir.dir() + "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string paths[] = {dir.dir() + "missing", dir.str(), "/dev/zero", pipe};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Crypto::MD5BigFileHex(path.c_str()), std::string(32, '0'));
        unsigned char digest[16];
        std::fill(std::begin(digest), std::end(digest), 0xA5);
        EXPECT_FALSE(Crypto::MD5BigFile(path.c_str(), digest));
        EXPECT_EQ(std::count(std::begin(digest), std::end(digest), 0xA5), 16);
    }
    EXPECT_EQ(Crypto::MD5BigFileHex(nullptr), std::string(32, '0'));
}

}  // namespace
