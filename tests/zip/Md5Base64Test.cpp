// MD5 (RFC 1321 vectors, files) and Base64 (RFC 4648 vectors, strict decoding).
#include <gtest/gtest.h>

#include "engine/zip/Base64.h"
#include "engine/zip/Md5.h"
#include "support/TempDir.h"

using zeltest::TempDir;

using engine::Base64;
using engine::Md5;

// RFC 1321 appendix vectors, from data and from a file of the same bytes.
TEST(Md5, MatchesReferenceVectors) {
    EXPECT_EQ(Md5::hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5::hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    TempDir dir;
    dir.write("f", "message digest");
    EXPECT_EQ(Md5::hexOfFile(dir / "f"), "f96b697d7cb7938d525a2f31aaf161d0");
    // A file larger than one 1 MiB read.
    std::string big(3 * 1024 * 1024 + 5, 'q');
    dir.write("big", big);
    EXPECT_EQ(Md5::hexOfFile(dir / "big"), Md5::hex(big));
    EXPECT_FALSE(Md5::hexOfFile(dir / "missing").has_value());
}

// RFC 4648 section 10 vectors in both directions.
TEST(Base64, MatchesReferenceVectors) {
    const char* pairs[][2] = {{"", ""},
                              {"f", "Zg=="},
                              {"fo", "Zm8="},
                              {"foo", "Zm9v"},
                              {"foob", "Zm9vYg=="},
                              {"fooba", "Zm9vYmE="},
                              {"foobar", "Zm9vYmFy"}};
    for (auto& pair : pairs) {
        EXPECT_EQ(Base64::encode(pair[0]), pair[1]);
        auto decoded = Base64::decode(pair[1]);
        ASSERT_TRUE(decoded.has_value()) << pair[1];
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), pair[0]);
    }
}

// Line breaks are skipped; bad characters, bad lengths and inner padding are refused.
TEST(Base64, DecodesStrictly) {
    auto wrapped = Base64::decode("Zm9v\r\nYmFy\n");
    ASSERT_TRUE(wrapped.has_value());
    EXPECT_EQ(std::string(wrapped->begin(), wrapped->end()), "foobar");
    for (const char* bad : {"Zm9", "Zm9v!mFy", "Zg==Zg==", "Z===", "===="}) {
        EXPECT_FALSE(Base64::decode(bad).has_value()) << bad;
    }
    std::string binary = {'\0', '\xff', '\x80', '\x01'};
    auto back = Base64::decode(Base64::encode(binary));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(std::string(back->begin(), back->end()), binary);
}
