// Text layout with FreeType: UTF-8 decoding, bitmap sizes, lines and the fallback font.
#include "engine/text/TextRaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using engine::TextBitmap;
using engine::TextRaster;

const char* const kLatin = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kChinese = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

size_t litPixels(const TextBitmap& bitmap) {
    return static_cast<size_t>(std::count_if(bitmap.coverage.begin(), bitmap.coverage.end(),
                                             [](unsigned char c) { return c > 127; }));
}

// Well-formed UTF-8 decodes to its code points; each malformed sequence is one U+FFFD and
// decoding goes on after it.
TEST(TextRaster, DecodesUtf8) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<char32_t> expected;
    };
    const Case cases[] = {
        {"ascii", "Ab 1", {U'A', U'b', U' ', U'1'}},
        {"two, three and four bytes",
         "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80",
         {0xE9, 0x4E2D, 0x1F600}},
        {"stray continuation byte",
         "a\x80"
         "b",
         {U'a', 0xFFFD, U'b'}},
        {"truncated sequence",
         "\xE4\xB8"
         "a",
         {0xFFFD, U'a'}},
        {"overlong form", "\xC0\xAF", {0xFFFD}},
        {"surrogate", "\xED\xA0\x80", {0xFFFD}},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD}},
        {"invalid lead byte",
         "\xFF"
         "z",
         {0xFFFD, U'z'}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TextRaster::decodeUtf8(c.text), c.expected);
    }
}

// A line is one line height tall and wider with more text; '\n' adds a line; empty text is
// an empty bitmap.
TEST(TextRaster, BitmapSizeFollowsTheText) {
    TextRaster raster({kLatin});
    ASSERT_EQ(raster.fontCount(), 1u);
    TextBitmap one;
    TextBitmap two;
    TextBitmap lines;
    TextBitmap empty;
    ASSERT_TRUE(raster.render("Score", 32.0f, &one));
    ASSERT_TRUE(raster.render("Score 42", 32.0f, &two));
    ASSERT_TRUE(raster.render("Score\n42", 32.0f, &lines));
    ASSERT_TRUE(raster.render("", 32.0f, &empty));
    EXPECT_GT(one.height, 32);
    EXPECT_LT(one.height, 48);
    EXPECT_GT(two.width, one.width);
    EXPECT_EQ(two.height, one.height);
    EXPECT_EQ(lines.height, 2 * one.height);
    EXPECT_EQ(lines.width, one.width);
    EXPECT_EQ(one.coverage.size(), static_cast<size_t>(one.width * one.height));
    EXPECT_GT(litPixels(one), 100u);
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 0);
    EXPECT_TRUE(empty.coverage.empty());
}

// Text too long or with too many lines for one texture is cut at 4096 pixels each way
// (4096 'x' at the largest size once asked for a bitmap of 1.2 million by 600 pixels); what
// remains is drawn as before.
TEST(TextRaster, BitmapIsCutAtTheLargestTexture) {
    TextRaster raster({kLatin});
    TextBitmap wide;
    TextBitmap tall;
    TextBitmap line;
    ASSERT_TRUE(raster.render(std::string(4096, 'x'), 512.0f, &wide));
    std::string lines;
    for (int i = 0; i < 20000; ++i)
        lines += "x\n";
    ASSERT_TRUE(raster.render(lines, 512.0f, &tall));
    ASSERT_TRUE(raster.render("xx", 512.0f, &line));
    EXPECT_EQ(wide.width, 4096);
    EXPECT_EQ(wide.height, line.height);
    EXPECT_EQ(wide.coverage.size(), static_cast<size_t>(wide.width * wide.height));
    EXPECT_GT(litPixels(wide), 4 * litPixels(line)) << "the shown part is drawn";
    EXPECT_EQ(tall.height, 4096);
    EXPECT_EQ(tall.coverage.size(), static_cast<size_t>(tall.width * tall.height));
}

// Characters the first font lacks come from the next one: Chinese drawn with the fallback has
// far more ink than the first font's missing-glyph boxes.
TEST(TextRaster, ChineseComesFromTheFallbackFont) {
    TextRaster latinOnly({kLatin});
    TextRaster withFallback({kLatin, kChinese});
    ASSERT_EQ(withFallback.fontCount(), 2u);
    TextBitmap boxes;
    TextBitmap glyphs;
    ASSERT_TRUE(
        latinOnly.render("\xE4\xB8\xAD\xE6\x96\x87\xE5\xBE\x97\xE5\x88\x86", 32.0f, &boxes));
    ASSERT_TRUE(
        withFallback.render("\xE4\xB8\xAD\xE6\x96\x87\xE5\xBE\x97\xE5\x88\x86", 32.0f, &glyphs));
    EXPECT_GT(glyphs.width, 4 * 24) << "four full-width characters";
    EXPECT_NE(litPixels(glyphs), litPixels(boxes));
    EXPECT_GT(litPixels(glyphs), 300u);
}

// Without any font that opens, nothing renders and the failure is plain.
TEST(TextRaster, NoFontRendersNothing) {
    TextRaster none({"/nonexistent/font.ttf"});
    EXPECT_EQ(none.fontCount(), 0u);
    TextBitmap bitmap;
    bitmap.width = 5;
    EXPECT_FALSE(none.render("text", 20.0f, &bitmap));
    EXPECT_EQ(bitmap.width, 0);
    EXPECT_TRUE(bitmap.coverage.empty());
}

// Sizes outside 1..512 are clamped rather than handed to FreeType.
TEST(TextRaster, FontSizeIsClamped) {
    TextRaster raster({kLatin});
    TextBitmap tiny;
    TextBitmap huge;
    ASSERT_TRUE(raster.render("a", -3.0f, &tiny));
    ASSERT_TRUE(raster.render("a", 1e9f, &huge));
    EXPECT_GE(tiny.height, 1);
    EXPECT_LE(tiny.height, 3);
    EXPECT_LT(huge.height, 700);
    EXPECT_GT(huge.height, 500);
}

}  // namespace
