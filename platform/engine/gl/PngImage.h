#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace engine {

/// How large a picture may be to be decoded. Pictures arrive from downloads, so the bounds
/// are checked on the header, before any pixel memory is taken.
struct ImageLimits {
    /// Largest width and largest height in pixels.
    unsigned maxSide = 0;
    /// Largest decoded picture in bytes (RGBA8: 4 a pixel).
    size_t maxBytes = 0;

    /// Sides up to 16384 (no GL ES device takes a larger texture) and the build setting
    /// ZEL_IMAGE_MAX_BYTES.
    static ImageLimits defaults();
    /// Largest PNG file worth reading for these bounds: 8 bytes a pixel (16-bit RGBA
    /// stored without compression) of the largest picture, and a little for the chunks.
    size_t maxFileBytes() const;
};

/// An RGBA8 picture, rows top-down.
struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;

    /// Decodes PNG bytes into RGBA8 (any PNG colour type) within the default limits; false
    /// with `error` set otherwise.
    static bool decode(const unsigned char* data, size_t size, PngImage& out,
                       std::string* error = nullptr);
    /// Decodes PNG bytes into RGBA8 when the header's size keeps to `limits` and the data
    /// can hold that many rows; false with `error` set otherwise, having allocated nothing
    /// for pixels when the header alone rules the picture out.
    static bool decode(const unsigned char* data, size_t size, PngImage& out,
                       const ImageLimits& limits, std::string* error = nullptr);
    /// Reads and decodes a PNG file within the default limits.
    static bool readFile(const std::string& path, PngImage& out, std::string* error = nullptr);
    /// Writes the picture as an RGBA PNG file; false with `error` set on failure.
    bool writeFile(const std::string& path, std::string* error = nullptr) const;
};

}  // namespace engine
