// Tests of the DES text helpers.
#include "crypto/DesText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using zelframe::Chat8ToUInt64;
using zelframe::PadLeft;
using zelframe::UInt64ToHexStr;

namespace {

// Right alignment, truncation to the last characters, and the empty and degenerate widths.
TEST(DesText, PadLeft) {
    struct Case {
        const char* text;
        int width;
        char fill;
        const char* expected;
    };
    const Case cases[] = {
        {"25", 4, '0', "0025"},   {"", 4, '0', "0000"},      {nullptr, 3, '*', "***"},
        {"1234", 4, '0', "1234"}, {"12345", 4, '0', "2345"}, {"abc", 0, '0', ""},
        {"abc", -2, '0', ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PadLeft(c.text, c.width, c.fill), c.expected)
            << (c.text != nullptr ? c.text : "(null)") << " width " << c.width;
    }
}

// Each byte lands in its own position, high bytes included (no sign extension).
TEST(DesText, Chat8ToUInt64ReadsBigEndianWithoutSignExtension) {
    EXPECT_EQ(Chat8ToUInt64("\x01\x23\x45\x67\x89\xab\xcd\xef"), 0x0123456789ABCDEFu);
    for (int position = 0; position < 8; ++position) {
        char bytes[8] = {};
        bytes[position] = static_cast<char>(0x80);
        EXPECT_EQ(Chat8ToUInt64(bytes), uint64_t{0x80} << (8 * (7 - position))) << position;
        bytes[position] = static_cast<char>(0xFF);
        EXPECT_EQ(Chat8ToUInt64(bytes), uint64_t{0xFF} << (8 * (7 - position))) << position;
    }
}

// Sixteen lowercase digits, leading zeros kept, and nothing written after them.
TEST(DesText, UInt64ToHexStrWritesExactlySixteenDigits) {
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0000000000000000"},
        {0xABCDEF, "0000000000abcdef"},
        {0xFEDCBA9876543210, "fedcba9876543210"},
    };
    for (const auto& [value, expected] : cases) {
        char out[17];
        out[16] = '#';
        UInt64ToHexStr(value, out);
        EXPECT_EQ(std::string(out, 16), expected);
        EXPECT_EQ(out[16], '#');
    }
}

}  // namespace
