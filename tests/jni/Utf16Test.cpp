// UTF-8 <-> UTF-16 conversion behind the JNI string helpers.
#include "engine/jni/Utf16.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

// Valid text converts both ways without loss, including code points beyond U+FFFF.
TEST(Utf16, ValidTextRoundTrips) {
    const Case cases[] = {
        {"empty", "", u""},
        {"ascii", "hello", u"hello"},
        {"two-byte",
         "gr\xC3\xBC\xC3\x9F"
         "e",
         u"gr\u00FC\u00DFe"},
        {"three-byte", "\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587"},
        {"emoji", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"last plane end", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"nul inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::utf8ToUtf16(c.utf8), c.utf16) << c.name;
        EXPECT_EQ(engine::utf16ToUtf8(c.utf16.data(), c.utf16.size()), c.utf8) << c.name;
    }
}

// Malformed input becomes U+FFFD, one per bad byte, and the good text around it stays.
TEST(Utf16, MalformedInputBecomesReplacementCharacters) {
    const Case cases[] = {
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"invalid lead", "\xFF", u"\uFFFD"},
        {"truncated four-byte", "\xF0\x9F", u"\uFFFD\uFFFD"},
        {"overlong nul", "\xC0\x80", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"past last plane", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::utf8ToUtf16(c.utf8), c.utf16) << c.name;
    }
}

// Unpaired surrogates in Java text come out as U+FFFD, never as invalid UTF-8.
TEST(Utf16, UnpairedSurrogatesBecomeReplacementCharacters) {
    const char16_t lone_high[] = {u'a', 0xD83D, u'b'};
    const char16_t lone_low[] = {0xDE00};
    const char16_t reversed[] = {0xDE00, 0xD83D};
    EXPECT_EQ(engine::utf16ToUtf8(lone_high, 3),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(engine::utf16ToUtf8(lone_low, 1), "\xEF\xBF\xBD");
    EXPECT_EQ(engine::utf16ToUtf8(reversed, 2), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
