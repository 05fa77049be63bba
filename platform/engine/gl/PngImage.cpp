// PNG pictures to and from RGBA8 through libpng's simplified API.
#include "engine/gl/PngImage.h"

#include <png.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "zel/build_settings.h"

namespace engine {

namespace {

void setError(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
}

// No GL ES device takes a texture wider or taller than this.
constexpr unsigned kMaxSide = 16384;
// Deflate packs at most about 1032 bytes into one.
constexpr size_t kMaxDeflateRatio = 1032;
constexpr size_t kMiB = size_t{1} << 20;

std::string sizeText(size_t bytes) {
    return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                             : std::to_string(bytes) + " bytes";
}

// Why an RGBA8 picture of this header is not decoded; empty when it may be. A header alone
// must not make us allocate gigabytes: not for a picture larger than the limits, nor for one
// whose rows `size` bytes of PNG cannot hold (one bit a pixel and a filter byte a row at the
// least).
std::string refusal(const png_image& image, size_t size, const ImageLimits& limits) {
    const std::string pixels = std::to_string(image.width) + "x" + std::to_string(image.height);
    if (image.width > limits.maxSide || image.height > limits.maxSide) {
        return "picture of " + pixels + " pixels refused: sides above " +
               std::to_string(limits.maxSide) + " pixels";
    }
    const size_t decoded = size_t{4} * image.width * image.height;
    if (decoded > limits.maxBytes) {
        return "picture of " + pixels + " pixels refused: it decodes to " + sizeText(decoded) +
               ", above " + sizeText(limits.maxBytes);
    }
    const size_t rows = static_cast<size_t>(image.height) * (1 + (image.width + 7) / 8);
    if (rows / kMaxDeflateRatio > size) {
        return "PNG of " + pixels + " pixels is too large or truncated";
    }
    return "";
}

}  // namespace

ImageLimits ImageLimits::defaults() {
    ImageLimits limits;
    limits.maxSide = kMaxSide;
    limits.maxBytes = static_cast<size_t>(ZEL_IMAGE_MAX_BYTES);
    return limits;
}

size_t ImageLimits::maxFileBytes() const {
    return maxBytes > (SIZE_MAX - kMiB) / 2 ? SIZE_MAX : 2 * maxBytes + kMiB;
}

bool PngImage::decode(const unsigned char* data, size_t size, PngImage& out, std::string* error) {
    return decode(data, size, out, ImageLimits::defaults(), error);
}

bool PngImage::decode(const unsigned char* data, size_t size, PngImage& out,
                      const ImageLimits& limits, std::string* error) {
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
    image.format = PNG_FORMAT_RGBA;
    const std::string refused = refusal(image, size, limits);
    if (!refused.empty()) {
        setError(error, refused);
        png_image_free(&image);
        return false;
    }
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
    // libpng gets only a pointer and trusts the dimensions, so a short buffer would be read past
    // its end. A 2x2 picture must hold exactly 16 bytes.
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
