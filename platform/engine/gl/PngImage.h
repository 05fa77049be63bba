#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace engine {

/// An RGBA8 picture, rows top-down.
struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;

    /// Decodes PNG bytes into RGBA8 (any PNG colour type); false with `error` set otherwise.
    static bool decode(const unsigned char* data, size_t size, PngImage& out,
                       std::string* error = nullptr);
    /// Reads and decodes a PNG file.
    static bool readFile(const std::string& path, PngImage& out, std::string* error = nullptr);
    /// Writes the picture as an RGBA PNG file; false with `error` set on failure.
    bool writeFile(const std::string& path, std::string* error = nullptr) const;
};

}  // namespace engine
