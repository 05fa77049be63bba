// PNG decoding of outside pictures: real ones decode, headers that promise more pixels than
// any texture or than the data can hold are refused before anything large is allocated.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/gl/PngImage.h"
#include "support/PngChunks.h"

// The largest single allocation of the process, to show refusals allocate little.
static size_t g_largest = 0;

void* operator new(size_t size) {
    if (size > g_largest)
        g_largest = size;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// The replaced operator new above allocates with malloc, so free is the matching release; GCC
// sees only the new-expression once it inlines the two and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

using Bytes = std::vector<unsigned char>;

using zeltest::pngFinish;
using zeltest::pngHeader;

// A PNG of the given header (8-bit grey) whose pixel data is `rows` deflated.
Bytes png(uint32_t width, uint32_t height, const Bytes& rows) {
    Bytes out = pngHeader(width, height, 0);
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    Bytes packed(packedSize);
    compress(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()));
    packed.resize(packedSize);
    pngFinish(out, packed);
    return out;
}

TEST(PngImageTest, DecodesRealPicturesAndRefusesImpossibleHeaders) {
    struct Case {
        const char* what;
        Bytes data;
        bool decodes;
    };
    const Case cases[] = {
        {"2x2 grey", png(2, 2, {0, 10, 20, 0, 30, 40}), true},
        {"header of 65535x65535 over a few bytes", png(65535, 65535, {0, 0, 0}), false},
        {"4096x4096 over a few bytes", png(4096, 4096, {0, 0}), false},
        {"wider than any texture", png(20000, 1, Bytes(20001, 0)), false},
    };
    for (const Case& c : cases) {
        engine::PngImage image;
        std::string error;
        g_largest = 0;
        const bool ok = engine::PngImage::decode(c.data.data(), c.data.size(), image, &error);
        EXPECT_EQ(ok, c.decodes) << c.what << ": " << error;
        if (ok) {
            EXPECT_EQ(image.rgba.size(), 2u * 2u * 4u) << c.what;
            EXPECT_EQ(image.rgba[4], 20) << c.what;  // second pixel's red
        } else {
            EXPECT_FALSE(error.empty()) << c.what;
            EXPECT_LT(g_largest, size_t{1} << 20) << c.what << ": refused after a large allocation";
        }
    }
}

// Bounds of a caller's own: the side and the decoded bytes are checked on the header, so a
// picture one row too tall is refused having allocated nothing for its pixels.
TEST(PngImageTest, KeepsToTheCallersLimits) {
    engine::ImageLimits limits;
    limits.maxSide = 100;
    limits.maxBytes = 4 * 100 * 50;  // 100 x 50 RGBA
    struct Case {
        const char* what;
        uint32_t width, height;
        const char* refusal;  // null: decodes
    };
    const Case cases[] = {
        {"exactly the bytes", 100, 50, nullptr},
        {"a narrower picture as tall as the side", 50, 100, nullptr},
        {"one row too many", 100, 51,
         "picture of 100x51 pixels refused: it decodes to 20400 bytes, above 20000 bytes"},
        {"one column past the side", 101, 1,
         "picture of 101x1 pixels refused: sides above 100 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes data = png(c.width, c.height, Bytes(size_t{c.height} * (1 + c.width), 0));
        engine::PngImage image;
        std::string error;
        g_largest = 0;
        const bool ok = engine::PngImage::decode(data.data(), data.size(), image, limits, &error);
        EXPECT_EQ(ok, c.refusal == nullptr) << error;
        if (c.refusal != nullptr) {
            EXPECT_EQ(error, c.refusal);
            EXPECT_LT(g_largest, size_t{4} * c.width * c.height);
        } else {
            EXPECT_EQ(image.rgba.size(), size_t{4} * c.width * c.height);
        }
    }
    EXPECT_EQ(engine::ImageLimits::defaults().maxSide, 16384u);
}

}  // namespace
