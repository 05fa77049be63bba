// PNG decoding as texture loading does it, on arbitrary bytes (a picture downloaded into the
// writable folder is outside input): a decoded picture holds exactly width x height pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/gl/PngImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::PngImage image;
    std::string error;
    if (engine::PngImage::decode(data, size, image, &error)) {
        const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
        if (image.width <= 0 || image.height <= 0 || image.rgba.size() != pixels * 4)
            std::abort();
    } else if (error.empty()) {
        std::abort();  // a refusal always says why
    }
    return 0;
}
