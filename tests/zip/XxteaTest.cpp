// XXTEA: the published cipher vector, the length-carrying format, and tamper detection.
#include "engine/zip/Xxtea.h"

#include <gtest/gtest.h>

#include <string>

using engine::Xxtea;

namespace {
const std::string kKey = "0123456789abcdef";
}

// Zero key, two zero words: the cipher's published test vector.
TEST(Xxtea, RawCipherMatchesPublishedVector) {
    const uint32_t key[4] = {0, 0, 0, 0};
    uint32_t words[2] = {0, 0};
    Xxtea::encryptWords(words, 2, key);
    EXPECT_EQ(words[0], 0x053704abu);
    EXPECT_EQ(words[1], 0x575d8c80u);
    Xxtea::decryptWords(words, 2, key);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0u);
}

// An empty plaintext is the two words {padding 0, length 0}: the same vector, little-endian.
TEST(Xxtea, EmptyPlaintextIsTheZeroBlock) {
    std::vector<unsigned char> cipher = Xxtea::encrypt("", std::string(16, '\0'));
    EXPECT_EQ(cipher, (std::vector<unsigned char>{0xab, 0x04, 0x37, 0x05, 0x80, 0x8c, 0x5d, 0x57}));
}

// Every length 0..33 round-trips exactly, with the documented ciphertext size.
TEST(Xxtea, RoundTripsEveryLength) {
    for (size_t length = 0; length <= 33; ++length) {
        std::string plain;
        for (size_t i = 0; i < length; ++i) {
            plain.push_back(static_cast<char>(i * 37 + 1));
        }
        std::vector<unsigned char> cipher = Xxtea::encrypt(plain, kKey);
        size_t words = (length + 3) / 4 + 1;
        EXPECT_EQ(cipher.size(), 4 * (words < 2 ? 2 : words)) << length;
        std::string text(cipher.begin(), cipher.end());
        auto back = Xxtea::decrypt(text, kKey);
        ASSERT_TRUE(back.has_value()) << length;
        EXPECT_EQ(std::string(back->begin(), back->end()), plain) << length;
    }
}

// A wrong key, a flipped bit, a cut or a ragged size is refused rather than returned as bytes.
TEST(Xxtea, RefusesTamperedCiphertext) {
    std::vector<unsigned char> cipher = Xxtea::encrypt("some script text", kKey);
    std::string text(cipher.begin(), cipher.end());
    EXPECT_FALSE(Xxtea::decrypt(text, "fedcba9876543210").has_value());
    for (size_t i = 0; i < text.size(); ++i) {
        std::string flipped = text;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x01);
        EXPECT_FALSE(Xxtea::decrypt(flipped, kKey).has_value()) << i;
    }
    EXPECT_FALSE(Xxtea::decrypt(text.substr(0, text.size() - 4), kKey).has_value());
    EXPECT_FALSE(Xxtea::decrypt(text.substr(0, text.size() - 1), kKey).has_value());
    EXPECT_FALSE(Xxtea::decrypt("1234", kKey).has_value());
}

// Keys shorter than 16 bytes are filled with zero bytes; longer ones use their first 16.
TEST(Xxtea, KeyIsSixteenBytes) {
    std::vector<unsigned char> shortKey = Xxtea::encrypt("abc", "key");
    EXPECT_EQ(shortKey, Xxtea::encrypt("abc", std::string("key") + std::string(13, '\0')));
    EXPECT_EQ(Xxtea::encrypt("abc", kKey + "ignored"), Xxtea::encrypt("abc", kKey));
}
