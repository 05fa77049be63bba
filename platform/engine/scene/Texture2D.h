#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/MainLoop.h"
#include "engine/core/RefCounted.h"

namespace engine {

/// An RGBA8 GL texture (straight alpha), linear filtering, clamped to the edge.
/// Needs a current GL context to be made.
class Texture2D : public RefCounted {
public:
    /// Loads a PNG found through the file-search service; autoreleased, null (logged) when
    /// the file is missing, not a PNG, or no texture can be made.
    static Texture2D* createWithFile(const std::string& file);
    /// Decodes PNG bytes into a new autoreleased texture, or null (logged).
    static Texture2D* createWithPngData(const unsigned char* data, size_t size);
    /// A new autoreleased texture from RGBA8 rows (top-down), or null.
    static Texture2D* createWithRgba(const unsigned char* rgba, int width, int height);

    Texture2D() = default;
    ~Texture2D() override;

    /// Uploads RGBA8 rows (top-down); false when the size is bad or GL fails.
    bool initWithRgba(const unsigned char* rgba, int width, int height);

    /// Width in pixels.
    int getWidth() const { return width_; }
    /// Height in pixels.
    int getHeight() const { return height_; }
    /// The size in pixels, as a content size.
    Size getContentSize() const {
        return {static_cast<float>(width_), static_cast<float>(height_)};
    }
    /// The GL texture name.
    uint32_t getName() const { return name_; }
    /// Whether colours are premultiplied by alpha (never, for PNG loading here).
    bool hasPremultipliedAlpha() const { return false; }
    /// The full path the texture was loaded from, if any.
    const std::string& getPath() const { return path_; }

private:
    int width_ = 0;
    int height_ = 0;
    uint32_t name_ = 0;
    std::string path_;
};

}  // namespace engine
