#pragma once

// Writing PNG files byte by byte, for tests that need pictures no encoder would make.

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace zeltest {

/// Bytes of a PNG file under construction.
using PngBytes = std::vector<unsigned char>;

/// Appends `v` big-endian, as PNG stores every number.
inline void put32(PngBytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<unsigned char>(v >> shift));
    }
}

/// Appends one chunk: length, type, body and the CRC of type and body.
inline void chunk(PngBytes& out, const char* type, const PngBytes& body) {
    put32(out, static_cast<uint32_t>(body.size()));
    PngBytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

/// The signature and header of an 8-bit PNG of width x height in `colourType` (0 grey, 6
/// RGBA), plain compression, filtering and no interlace.
inline PngBytes pngHeader(uint32_t width, uint32_t height, unsigned char colourType) {
    PngBytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PngBytes header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {8, colourType, 0, 0, 0});
    chunk(out, "IHDR", header);
    return out;
}

/// Appends the pixel data, already deflated, and the closing chunk.
inline void pngFinish(PngBytes& out, const PngBytes& packed) {
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
}

}  // namespace zeltest
