#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/MainLoop.h"
#include "engine/core/RefCounted.h"
#include "engine/gl/PngImage.h"

namespace engine {

/// An RGBA8 GL texture (straight alpha), linear filtering, clamped to the edge.
/// Needs a current GL context to be made.
class Texture2D : public RefCounted {
public:
    /// Loads a PNG found through the file-search service; autoreleased, null (logged, naming
    /// the file after `caller`, the asking script's "file:line: " when a script asked) when
    /// the file is missing, not a PNG, larger than limits() allow (refused on the file's size
    /// or its header, before the pixels are read), or no texture can be made.
    static Texture2D* createWithFile(const std::string& file,
                                     const std::string& caller = std::string());
    /// Decodes PNG bytes within limits() into a new autoreleased texture, or null (logged).
    static Texture2D* createWithPngData(const unsigned char* data, size_t size);
    /// The pictures a texture is made from: ImageLimits::defaults(), sides no larger than the
    /// current GL context's GL_MAX_TEXTURE_SIZE (when there is a context).
    static ImageLimits limits();
    /// A new autoreleased texture from RGBA8 rows (top-down), or null.
    static Texture2D* createWithRgba(const unsigned char* rgba, int width, int height);

    Texture2D() = default;
    ~Texture2D() override;

    /// Uploads RGBA8 rows (top-down); false when the size is bad or GL fails.
    bool initWithRgba(const unsigned char* rgba, int pixelWidth, int pixelHeight);

    /// Width in pixels.
    int getWidth() const { return width; }
    /// Height in pixels.
    int getHeight() const { return height; }
    /// The size in pixels, as a content size.
    Size getContentSize() const { return {static_cast<float>(width), static_cast<float>(height)}; }
    /// The GL texture name.
    uint32_t getName() const { return name; }
    /// Whether colours are premultiplied by alpha (never, for PNG loading here).
    bool hasPremultipliedAlpha() const { return false; }
    /// The full path the texture was loaded from, if any.
    const std::string& getPath() const { return path; }

private:
    int width = 0;
    int height = 0;
    uint32_t name = 0;
    std::string path;
};

}  // namespace engine
