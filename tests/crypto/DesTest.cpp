// Tests of the DES block cipher against published vectors and libcrypto.
#include "crypto/Des.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "OpensslDes.h"

using zelframe::des;
using zelframe::DesKeySchedule;

namespace {

struct Vector {
    uint64_t key;
    uint64_t plain;
    uint64_t cipher;
};

// Published single-block DES test vectors.
constexpr Vector kVectors[] = {
    {0x133457799BBCDFF1, 0x0123456789ABCDEF, 0x85E813540F0AB405},
    {0x0E329232EA6D0D73, 0x8787878787878787, 0x0000000000000000},
    {0x0000000000000000, 0x0000000000000000, 0x8CA64DE9C1B123A7},
    {0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0x7359B2163E4EDC58},
    {0x3000000000000000, 0x1000000000000001, 0x958E6E627A05557B},
    {0x1111111111111111, 0x1111111111111111, 0xF40379AB9E0EC533},
    {0x0123456789ABCDEF, 0x1111111111111111, 0x17668DFC7292532D},
    {0xFEDCBA9876543210, 0x0123456789ABCDEF, 0xED39D950FA74BCC4},
    {0x0123456789ABCDEF, 0x4E6F772069732074, 0x3FA40E8A984D4815},  // "Now is t"
};

// Known answers in both directions pin every table of the cipher.
TEST(Des, MatchesPublishedVectors) {
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(testing::Message() << std::hex << "key " << v.key << " plain " << v.plain);
        EXPECT_EQ(des(v.plain, v.key, 'e'), v.cipher);
        EXPECT_EQ(des(v.cipher, v.key, 'd'), v.plain);
    }
}

// Decryption undoes encryption, and the key's parity bits change nothing.
TEST(Des, DecryptUndoesEncryptAndParityIsIgnored) {
    std::mt19937_64 random(46);
    for (int i = 0; i < 200; ++i) {
        const uint64_t key = random();
        const uint64_t block = random();
        const uint64_t cipher = des(block, key, 'e');
        EXPECT_EQ(des(cipher, key, 'd'), block);
        EXPECT_EQ(des(block, key ^ 0x0101010101010101, 'e'), cipher);
    }
}

// Random keys and blocks agree with OpenSSL's DES-ECB.
TEST(Des, AgreesWithOpenssl) {
    ZEL_REQUIRE_OPENSSL_DES();
    const auto& reference = zeltest::OpensslDes::instance();
    std::mt19937_64 random(3);
    for (int i = 0; i < 2000; ++i) {
        const uint64_t key = random();
        const uint64_t block = random();
        const DesKeySchedule schedule(key);
        ASSERT_EQ(schedule.encrypt(block), reference.encrypt(key, block))
            << std::hex << "key " << key << " block " << block;
    }
}

}  // namespace
