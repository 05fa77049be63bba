#pragma once

#include <string>
#include <vector>

namespace engine {

/// Coverage of rasterised text: one byte per pixel (0 none, 255 full), rows top-down.
struct TextBitmap {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> coverage;
};

/// Lays out and rasterises UTF-8 text with FreeType from an ordered list of font files:
/// each character comes from the first font that has it (the first font's missing-glyph box
/// when none has). Lines break at '\n'. Used on the main thread only.
class TextRaster {
public:
    /// The fonts the engine finds on this system: DejaVu Sans, then WenQuanYi Zen Hei for
    /// Chinese (Debian's fonts-dejavu-core and fonts-wqy-zenhei); opened on first use.
    static TextRaster& getInstance();

    /// Opens `fontFiles` in order; files that cannot be opened are skipped (logged).
    explicit TextRaster(const std::vector<std::string>& fontFiles);
    ~TextRaster();
    TextRaster(const TextRaster&) = delete;
    TextRaster& operator=(const TextRaster&) = delete;

    /// Number of fonts opened.
    size_t fontCount() const;
    /// Rasterises `text` at `pixelSize` pixels per em (clamped to 1..512). The bitmap is as
    /// wide as the longest line and one line height per line, but never more than 4096
    /// pixels either way (what lies beyond is cut); empty text gives a 0x0 bitmap.
    /// False, with the bitmap empty, when no font is open. Bytes that are not UTF-8 show as
    /// U+FFFD.
    bool render(const std::string& text, float pixelSize, TextBitmap* out);

    /// The code points of UTF-8 `text`; each malformed sequence becomes one U+FFFD.
    static std::vector<char32_t> decodeUtf8(const std::string& text);

private:
    struct Faces;
    Faces* freeType;
};

}  // namespace engine
