// Tests of the GBK converters' buffers and failures.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "net/Gb2312ToUtf8.h"
#include "net/UnicodeToGb2312.h"
#include "net/Utf8ToGb2312.h"

namespace {

using zelframe::CharsetConverter;
using zelframe::Gb2312ToUtf8;
using zelframe::UnicodeToGb2312;
using zelframe::Utf8ToGb2312;

// Runs three converters through the same checks. Each Kind pairs a factory for a converter object
// with that class's static convert(), so a table row can test both ways of converting. The tests
// cover which buffer is used and how large it is, then null input, then bytes that have no
// conversion. GBK text is written as byte escapes and UTF-8 text as plain characters, so this
// source has to be compiled as UTF-8.
struct Kind {
    const char* name;
    std::function<std::unique_ptr<CharsetConverter>(const char*)> make;
    std::function<std::string(const char*)> convert;
};

const Kind kUtf8ToGb{"Utf8ToGb2312",
                     [](const char* t) { return std::make_unique<Utf8ToGb2312>(t); },
                     [](const char* t) { return Utf8ToGb2312::convert(t); }};
const Kind kGbToUtf8{"Gb2312ToUtf8",
                     [](const char* t) { return std::make_unique<Gb2312ToUtf8>(t); },
                     [](const char* t) { return Gb2312ToUtf8::convert(t); }};
const Kind kUnicodeToGb{"UnicodeToGb2312",
                        [](const char* t) { return std::make_unique<UnicodeToGb2312>(t); },
                        [](const char* t) { return UnicodeToGb2312::convert(t); }};

std::string repeat(const std::string& unit, size_t times) {
    std::string s;
    for (size_t i = 0; i < times; ++i) {
        s += unit;
    }
    return s;
}

// Each class picks its own buffer up to its short limit and an allocated one of the stated size
// beyond it, and the text (object or static convert) is the full conversion either way.
TEST(CharsetConverter, BufferRulesAtTheBoundaries) {
    struct Case {
        const Kind* kind;
        std::string in;
        // Whether the converter's built-in buffer is expected, as opposed to an allocated one.
        bool own;
        size_t size;
        std::string expected;
    };
    // UTF-8 to GBK uses its own buffer up to 1022 bytes; 1023 bytes, or 341 characters of three
    // bytes, allocate 1023 + 1 = 1024. The other two switch after 255 bytes and allocate four
    // bytes per input byte plus four: 256 gives 1028 and 300 gives 1204. Lengths count input
    // bytes, not characters.
    const Case cases[] = {
        {&kUtf8ToGb, std::string(1022, 'a'), true, 1024, std::string(1022, 'a')},
        {&kUtf8ToGb, std::string(1023, 'a'), false, 1024, std::string(1023, 'a')},
        {&kUtf8ToGb, repeat("中", 341), false, 1024, repeat("\xd6\xd0", 341)},
        {&kUtf8ToGb, repeat("中", 340) + "ab", true, 1024, repeat("\xd6\xd0", 340) + "ab"},
        {&kGbToUtf8, std::string(255, 'a'), true, 1024, std::string(255, 'a')},
        {&kGbToUtf8, std::string(256, 'a'), false, 1028, std::string(256, 'a')},
        {&kGbToUtf8, repeat("\xd6\xd0", 127) + "a", true, 1024, repeat("中", 127) + "a"},
        {&kGbToUtf8, repeat("\xd6\xd0", 128), false, 1028, repeat("中", 128)},
        {&kGbToUtf8, repeat("\x80", 300), false, 1204, repeat("€", 300)},
        {&kUnicodeToGb, std::string(255, 'a'), true, 1024, std::string(255, 'a')},
        {&kUnicodeToGb, repeat("文", 85) + "a", false, 1028, repeat("\xce\xc4", 85) + "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind->name) + " of " + std::to_string(c.in.size()) + " bytes");
        const auto converter = c.kind->make(c.in.c_str());
        // Fatal on purpose: the comparison below builds a std::string from this pointer, which
        // must not be null.
        ASSERT_NE(converter->text(), nullptr);
        EXPECT_EQ(converter->usesOwnBuffer(), c.own);
        EXPECT_EQ(converter->bufferSize(), c.size);
        EXPECT_EQ(std::string(converter->text()), c.expected);
        EXPECT_EQ(c.kind->convert(c.in.c_str()), c.expected);
    }
}

// A null text gives a null text and no buffer; convert gives an empty string.
TEST(CharsetConverter, NullTextStaysNull) {
    for (const Kind* kind : {&kUtf8ToGb, &kGbToUtf8, &kUnicodeToGb}) {
        SCOPED_TRACE(kind->name);
        const auto converter = kind->make(nullptr);
        EXPECT_EQ(converter->text(), nullptr);
        EXPECT_FALSE(converter->usesOwnBuffer());
        EXPECT_EQ(converter->bufferSize(), 0u);
        EXPECT_EQ(kind->convert(nullptr), "");
    }
}

// Bad characters inside the text are dropped without losing the rest.
TEST(CharsetConverter, DropsWhatCannotBeConverted) {
    // The byte ff never occurs in valid UTF-8, so it alone is dropped and both neighbours survive.
    EXPECT_EQ(Utf8ToGb2312("中\xff文").text(), std::string("\xd6\xd0\xce\xc4"));
    // The four escaped bytes are one valid character that GBK cannot express; it vanishes as a
    // whole, with no substitute left between x and y.
    EXPECT_EQ(UnicodeToGb2312::convert("x\xf0\x9f\x98\x80y"), "xy");
    // In GBK ff cannot start a character. Had it been paired with the following ce, the second
    // character would be lost too.
    EXPECT_EQ(Gb2312ToUtf8::convert("\xd6\xd0\xff\xce\xc4"), "中文");
    // Empty input gives an empty string, unlike null input, whose text stays null.
    EXPECT_EQ(Utf8ToGb2312("").text(), std::string());
}

}  // namespace
