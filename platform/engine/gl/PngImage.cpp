// PNG pictures to and from RGBA8 through libpng's simplified API.
#include "engine/gl/PngImage.h"

#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace engine {

namespace {

void setError(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
}

// No GL ES device takes a texture wider or taller than this.
constexpr png_uint_32 kMaxSide = 16384;
// Deflate packs at most about 1032 bytes into one.
constexpr size_t kMaxDeflateRatio = 1032;

// Whether `size` bytes of PNG can hold the picture's rows at all (one bit per pixel and a
// filter byte a row at the least). Pictures arrive from downloads, and a header alone must not
// make us allocate gigabytes before the data runs out.
bool plausible(const png_image& image, size_t size) {
    if (image.width > kMaxSide || image.height > kMaxSide) {
        return false;
    }
    const size_t rows = static_cast<size_t>(image.height) * (1 + (image.width + 7) / 8);
    return rows / kMaxDeflateRatio <= size;
}

}  // namespace

bool PngImage::decode(const unsigned char* data, size_t size, PngImage& out, std::string* error) {
    if (data == nullptr || size == 0) {
        setError(error, "empty PNG data");
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, data, size) == 0) {
        setError(error, image.message);
        return false;
    }
    if (!plausible(image, size)) {
        setError(error, "PNG of " + std::to_string(image.width) + "x" +
                            std::to_string(image.height) + " pixels is too large or truncated");
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        setError(error, image.message);
        png_image_free(&image);
        return false;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba.swap(pixels);
    return true;
}

bool PngImage::readFile(const std::string& path, PngImage& out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        setError(error, "cannot open " + path);
        return false;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    return decode(bytes.data(), bytes.size(), out, error);
}

bool PngImage::writeFile(const std::string& path, std::string* error) const {
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        setError(error, "picture size does not match its pixels");
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) == 0) {
        setError(error, image.message);
        return false;
    }
    return true;
}

}  // namespace engine
