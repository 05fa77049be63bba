// Tests of the packet cipher against NIST vectors and libcrypto.
#include "net/NetEncrypt.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "zel/build_settings.h"

#if defined(__x86_64__)
#include <cpuid.h>
#elif defined(__aarch64__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace {

using zelframe::NetEncrypt;
using Bytes = std::vector<uint8_t>;

const Bytes kKey = {ZEL_PACKET_KEY_BYTES};
const Bytes kIv = {ZEL_PACKET_IV_BYTES};

Bytes fromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

Bytes pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(i * 131 + 7);
    }
    return b;
}

// OpenSSL's own CFB-128 as the independent reference.
Bytes evp(const EVP_CIPHER* cipher, const Bytes& key, const Bytes& iv, const Bytes& in,
          bool encrypting) {
    Bytes out(in.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, tail = 0;
    EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.empty() ? nullptr : iv.data(),
                      encrypting ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
    EVP_CipherFinal_ex(ctx, out.data() + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + tail));
    return out;
}

Bytes encrypted(const Bytes& in) {
    Bytes out(in.size());
    NetEncrypt::encrypt(in.data(), out.data(), static_cast<int>(in.size()));
    return out;
}

Bytes decrypted(const Bytes& in) {
    Bytes out(in.size());
    NetEncrypt::decrypt(in.data(), out.data(), static_cast<int>(in.size()));
    return out;
}

// The NIST SP 800-38A F.3.13/F.3.14 example holds for both block backends, whole and cut short.
TEST(NetEncrypt, NistCfb128Aes256Vectors) {
    const Bytes key = fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const Bytes iv = fromHex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = fromHex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const Bytes cipher = fromHex(
        "dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407b"
        "df10132415e54b92a13ed0a8267ae2f975a385741ab9cef82031623d55b1e471");
    for (auto backend : {NetEncrypt::Backend::Auto, NetEncrypt::Backend::Portable}) {
        for (size_t len : {size_t{64}, size_t{1}, size_t{20}, size_t{47}}) {
            SCOPED_TRACE("backend " + std::to_string(static_cast<int>(backend)) + " length " +
                         std::to_string(len));
            const Bytes p(plain.begin(), plain.begin() + static_cast<long>(len));
            const Bytes c(cipher.begin(), cipher.begin() + static_cast<long>(len));
            Bytes out(len);
            ASSERT_TRUE(NetEncrypt::cipherForTesting(key.data(), iv.data(), p.data(), out.data(),
                                                     static_cast<int>(len), true, backend));
            EXPECT_EQ(out, c);
            ASSERT_TRUE(NetEncrypt::cipherForTesting(key.data(), iv.data(), c.data(), out.data(),
                                                     static_cast<int>(len), false, backend));
            EXPECT_EQ(out, p);
        }
    }
}

// The packet cipher takes the processor's AES instructions exactly when the processor has them
// (x86-64: AES-NI; arm64: the ARMv8 crypto extension the kernel reports), so the Auto runs of
// the vectors above cover that code and the Portable runs the other.
TEST(NetEncrypt, HardwarePathFollowsTheProcessor) {
#if defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    const bool has = __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_AES) != 0;
#elif defined(__aarch64__)
    const bool has = (getauxval(AT_HWCAP) & HWCAP_AES) != 0;
#else
    const bool has = false;
#endif
    EXPECT_EQ(NetEncrypt::usesHardwareAes(), has);
}

// Under the packet key and IV the cipher equals OpenSSL's CFB-128 and round-trips, at the
// block edges and at the largest packet payload.
TEST(NetEncrypt, MatchesOpensslAndRoundTrips) {
    for (size_t len : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 1024u, 32767u}) {
        SCOPED_TRACE("length " + std::to_string(len));
        const Bytes plain = pattern(len);
        const Bytes c = encrypted(plain);
        EXPECT_EQ(c, evp(EVP_aes_256_cfb128(), kKey, kIv, plain, true));
        EXPECT_NE(c, plain);
        EXPECT_EQ(decrypted(c), plain);
        EXPECT_EQ(encrypted(plain), c) << "a second call must start again from the IV";
    }
}

// Enciphering or deciphering in place gives the same bytes as into another array.
TEST(NetEncrypt, InPlaceEqualsOutOfPlace) {
    for (size_t len : {1u, 16u, 17u, 100u}) {
        const Bytes plain = pattern(len);
        Bytes inPlace = plain;
        NetEncrypt::encrypt(inPlace.data(), inPlace.data(), static_cast<int>(len));
        EXPECT_EQ(inPlace, encrypted(plain));
        const Bytes c = inPlace;
        NetEncrypt::decrypt(inPlace.data(), inPlace.data(), static_cast<int>(len));
        EXPECT_EQ(inPlace, plain);
        EXPECT_EQ(decrypted(c), plain);
    }
}

// Null pointers and non-positive lengths leave the output untouched.
TEST(NetEncrypt, NoOpCasesLeaveOutputUntouched) {
    const Bytes in = pattern(32);
    struct Case {
        const char* name;
        bool nullIn, nullOut;
        int len;
    };
    for (const Case& c : {Case{"len 0", false, false, 0}, Case{"len -1", false, false, -1},
                          Case{"len INT_MIN", false, false, INT32_MIN},
                          Case{"null in", true, false, 16}, Case{"null out", false, true, 16}}) {
        SCOPED_TRACE(c.name);
        Bytes out(32, 0xAA);
        const uint8_t* src = c.nullIn ? nullptr : in.data();
        uint8_t* dst = c.nullOut ? nullptr : out.data();
        NetEncrypt::encrypt(src, dst, c.len);
        NetEncrypt::decrypt(src, dst, c.len);
        EXPECT_EQ(out, Bytes(32, 0xAA));
    }
}

// The first key-stream block is AES-256 of the IV, so 16 zero bytes encipher to it.
TEST(NetEncrypt, ZeroBlockGivesEncryptedIv) {
    EXPECT_TRUE(NetEncrypt::initKey());
    EXPECT_EQ(encrypted(Bytes(16, 0)), evp(EVP_aes_256_ecb(), kKey, {}, kIv, true));
}

// Many threads enciphering at once from the very first call (schedule not yet built) all get
// the single-threaded answer. Each test runs in its own process, so nothing built it before.
TEST(NetEncrypt, ConcurrentFirstUseGivesIdenticalResults) {
    constexpr int kThreads = 16;
    const Bytes plain = pattern(1000);
    std::vector<Bytes> results(kThreads, Bytes(plain.size()));
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
                std::this_thread::yield();
            }
            Bytes& out = results[static_cast<size_t>(t)];
            for (int round = 0; round < 50; ++round) {
                NetEncrypt::encrypt(plain.data(), out.data(), static_cast<int>(plain.size()));
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    const Bytes expected = evp(EVP_aes_256_cfb128(), kKey, kIv, plain, true);
    for (const Bytes& r : results) {
        EXPECT_EQ(r, expected);
    }
}

}  // namespace
