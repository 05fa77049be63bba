// Text layout and rasterisation with FreeType, with a fallback font for missing characters.
#include "engine/text/TextRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"

namespace engine {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr int kMaxPixelSize = 512;
// Longest side of a text bitmap: what every GL ES device takes as a texture. Text beyond it
// is cut, so no text asks for more memory than this square.
constexpr int kMaxBitmapSide = 4096;

// Where Debian's font packages put the engine's fonts.
const char* const kSystemFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
};

// FreeType's 26.6 values count 64ths of a pixel, and adding 63 before the shift rounds up: 64
// gives 1, 65 gives 2.
int ceil26(FT_Pos value) {
    return static_cast<int>((value + 63) >> 6);
}

}  // namespace

// Keeps FreeType's types out of the header. The order of `faces` is the fallback order, and the
// first one also supplies the missing-glyph box.
struct TextRaster::Faces {
    FT_Library library = nullptr;
    std::vector<FT_Face> faces;
};

TextRaster& TextRaster::getInstance() {
    static TextRaster instance(
        std::vector<std::string>(std::begin(kSystemFonts), std::end(kSystemFonts)));
    return instance;
}

TextRaster::TextRaster(const std::vector<std::string>& fontFiles) : freeType(new Faces) {
    if (FT_Init_FreeType(&freeType->library) != 0) {
        log("TextRaster: FreeType does not start");
        // The destructor tests this pointer, and with no faces added render() returns false.
        freeType->library = nullptr;
        return;
    }
    for (const std::string& file : fontFiles) {
        FT_Face face = nullptr;
        // Index 0 opens the first face of the file, which matters for a .ttc collection holding
        // several.
        if (FT_New_Face(freeType->library, file.c_str(), 0, &face) != 0) {
            log("TextRaster: cannot open the font %s", file.c_str());
            continue;
        }
        freeType->faces.push_back(face);
    }
}

TextRaster::~TextRaster() {
    // Faces go before the library, since FT_Done_FreeType destroys any that are left and their
    // handles would then dangle.
    for (FT_Face face : freeType->faces) {
        FT_Done_Face(face);
    }
    if (freeType->library != nullptr) {
        FT_Done_FreeType(freeType->library);
    }
    delete freeType;
}

size_t TextRaster::fontCount() const {
    return freeType->faces.size();
}

std::vector<char32_t> TextRaster::decodeUtf8(const std::string& text) {
    std::vector<char32_t> out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char lead = s[i];
        int extra = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            // `minimum` is the smallest code point that needs this many bytes. C0 80 decodes to 0,
            // below 0x80, and is refused as overlong.
            extra = 1, cp = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, cp = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, cp = lead & 0x07, minimum = 0x10000;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        // Each continuation byte adds six bits: E4 BD A0 starts as 4, becomes 0x13D, then 0x4F60.
        // The loop stops at the first byte that is no continuation.
        for (; j < n && j <= i + static_cast<size_t>(extra) && (s[j] & 0xC0) == 0x80; ++j) {
            cp = (cp << 6) | (s[j] & 0x3F);
        }
        const bool complete = j == i + 1 + static_cast<size_t>(extra);
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        if (!complete || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            // After a broken sequence decoding resumes at the byte that broke it, so E4 41 gives
            // U+FFFD and then 'A'. A complete but invalid sequence is skipped whole.
            i = complete ? j : std::max(j, i + 1);
            continue;
        }
        out.push_back(cp);
        i = j;
    }
    return out;
}

bool TextRaster::render(const std::string& text, float pixelSize, TextBitmap* out) {
    *out = TextBitmap{};
    std::vector<FT_Face>& faces = freeType->faces;
    if (faces.empty()) {
        return false;
    }
    // NaN would pass through std::clamp unchanged and has no defined result in lround, so it
    // becomes 1 pixel.
    const float wanted = std::isnan(pixelSize)
                             ? 1.0f
                             : std::clamp(pixelSize, 1.0f, static_cast<float>(kMaxPixelSize));
    const int size = static_cast<int>(std::lround(wanted));
    int ascender = 0;
    int descender = 0;
    for (FT_Face face : faces) {
        // Every face is sized, as a line may mix glyphs from several. The largest ascent and
        // descent are taken over all fonts, used or not, so the line height depends only on the
        // size and the fonts, not on the text. FreeType gives descenders below the baseline as
        // negative, hence the minus sign.
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
        ascender = std::max(ascender, ceil26(face->size->metrics.ascender));
        descender = std::max(descender, ceil26(-face->size->metrics.descender));
    }
    const int lineHeight = ascender + descender;

    // Each character's font and glyph, lines split at '\n'.
    struct Glyph {
        FT_Face face;
        FT_UInt index;
    };
    std::vector<std::vector<Glyph>> lines(1);
    for (char32_t cp : decodeUtf8(text)) {
        if (cp == U'\n') {
            lines.emplace_back();
            continue;
        }
        // FT_Get_Char_Index returns 0 for a character the face lacks, and glyph 0 is the
        // missing-glyph box, so this default stands when no face has it.
        Glyph glyph{faces.front(), 0};
        for (FT_Face face : faces) {
            if (FT_UInt index = FT_Get_Char_Index(face, cp)) {
                glyph = Glyph{face, index};
                break;
            }
        }
        lines.back().push_back(glyph);
    }
    if (text.empty()) {
        return true;
    }

    // First pass measures, the second draws: the glyph slot holds one glyph at a time.
    // Lines and glyphs past the largest bitmap are neither measured nor drawn.
    const size_t shownLines =
        std::min(lines.size(), static_cast<size_t>(kMaxBitmapSide / std::max(lineHeight, 1) + 1));
    // The extra line keeps the one cut by the bottom edge: at a line height of 100, 4096 / 100 + 1
    // leaves 41 lines, the last partly visible. It also bounds the height product below.
    lines.resize(shownLines);
    std::vector<int> lineWidths;
    for (const auto& line : lines) {
        int pen = 0;
        int right = 0;
        for (const Glyph& g : line) {
            if (pen >= kMaxBitmapSide) {
                break;
            }
            // A glyph that fails to load here takes no room and does not move the pen.
            if (FT_Load_Glyph(g.face, g.index, FT_LOAD_DEFAULT) != 0) {
                continue;
            }
            const FT_GlyphSlot slot = g.face->glyph;
            // Ink can reach past the advance, as with a slanted last letter, so the right edge is
            // tracked apart from the pen and the larger one counts.
            right = std::max(right, pen + ceil26(slot->metrics.horiBearingX + slot->metrics.width));
            pen += ceil26(slot->advance.x);
        }
        lineWidths.push_back(std::max(pen, right));
    }
    out->width = std::min(*std::max_element(lineWidths.begin(), lineWidths.end()), kMaxBitmapSide);
    out->height = std::min(lineHeight * static_cast<int>(lines.size()), kMaxBitmapSide);
    // Reached by text with nothing to show, such as "\n" alone: success with a 0x0 bitmap.
    if (out->width <= 0) {
        out->width = 0;
        out->height = 0;
        return true;
    }
    out->coverage.assign(static_cast<size_t>(out->width) * static_cast<size_t>(out->height), 0);
    for (size_t l = 0; l < lines.size(); ++l) {
        // With an ascender of 15 and a line height of 19, the second line's baseline is at 19 + 15
        // = 34.
        const int baseline = static_cast<int>(l) * lineHeight + ascender;
        int pen = 0;
        for (const Glyph& g : lines[l]) {
            if (pen >= out->width) {
                break;
            }
            if (FT_Load_Glyph(g.face, g.index, FT_LOAD_RENDER) != 0) {
                continue;
            }
            const FT_GlyphSlot slot = g.face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                // bitmap_top counts upwards from the baseline while rows run downwards, so it is
                // subtracted.
                const int y = baseline - slot->bitmap_top + static_cast<int>(row);
                if (y < 0 || y >= out->height) {
                    continue;
                }
                for (unsigned col = 0; col < bitmap.width; ++col) {
                    const int x = pen + slot->bitmap_left + static_cast<int>(col);
                    // A negative bitmap_left can put the first glyph's ink left of pixel 0; such
                    // pixels are cut, as are those past the right edge.
                    if (x < 0 || x >= out->width) {
                        continue;
                    }
                    unsigned char& dst =
                        out->coverage[static_cast<size_t>(y) * static_cast<size_t>(out->width) +
                                      static_cast<size_t>(x)];
                    // Rows are `pitch` bytes apart, which may be more than the width because of
                    // padding.
                    const unsigned char src =
                        bitmap.buffer[static_cast<ptrdiff_t>(row) * bitmap.pitch + col];
                    // Neighbouring glyphs may overlap. Taking the larger value keeps a 200 already
                    // there when the next glyph has 40 or 0.
                    dst = std::max(dst, src);
                }
            }
            // Must round as the measuring pass does, or glyphs would drift from the measured
            // width: an advance of 464 (7.25 pixels) moves the pen by 8 in both.
            pen += ceil26(slot->advance.x);
        }
    }
    return true;
}

}  // namespace engine
