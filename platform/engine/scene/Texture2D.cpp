// RGBA8 GL textures from pixels, PNG data or PNG files.
#include "engine/scene/Texture2D.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "engine/core/Log.h"
#include "engine/files/FileSearch.h"
#include "engine/gl/GlError.h"
#include "engine/gl/GlStateCache.h"
#include "engine/gl/PngImage.h"

namespace engine {

// Turns PNG files, PNG data or raw RGBA pixels into GL textures. The file and data routes decode
// within limits() and then join the pixel route in createWithRgba(), where initWithRgba() uploads
// the picture. A failure on any route gives null, and a finished texture is autoreleased, so a
// caller that keeps it must retain it. Uploading needs a current GL context, and the object owns
// its GL name until the destructor deletes it.
ImageLimits Texture2D::limits() {
    ImageLimits limits = ImageLimits::defaults();
    // Without a current context GL cannot be asked for its maximum, so the defaults stand.
    if (eglGetCurrentContext() == EGL_NO_CONTEXT) {
        return limits;
    }
    GLint glMax = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &glMax);
    if (glMax > 0) {
        // The driver can only tighten the limit: a default side of 8192 with a GL maximum of 4096
        // gives 4096, while a GL maximum of 16384 leaves 8192.
        limits.maxSide = std::min(limits.maxSide, static_cast<unsigned>(glMax));
    }
    return limits;
}

Texture2D* Texture2D::createWithFile(const std::string& file, const std::string& caller) {
    const std::string path = FileSearch::getInstance().fullPathForFilename(file);
    if (path.empty()) {
        log("%sTexture2D: %s not found", caller.c_str(), file.c_str());
        return nullptr;
    }
    const ImageLimits bounds = limits();
    std::error_code failed;
    const std::uintmax_t fileSize = std::filesystem::file_size(path, failed);
    // Checked before the file is read, so an oversized one is never loaded into memory. If the
    // size cannot be determined, the read goes ahead and the decoder decides.
    if (!failed && fileSize > bounds.maxFileBytes()) {
        log("%sTexture2D: cannot decode %s: file of %ju bytes refused: above %zu", caller.c_str(),
            path.c_str(), fileSize, bounds.maxFileBytes());
        return nullptr;
    }
    const std::vector<unsigned char> bytes = FileSearch::getInstance().getDataFromFile(path);
    PngImage image;
    std::string error;
    if (!PngImage::decode(bytes.data(), bytes.size(), image, bounds, &error)) {
        log("%sTexture2D: cannot decode %s: %s", caller.c_str(), path.c_str(), error.c_str());
        return nullptr;
    }
    Texture2D* texture = createWithRgba(image.rgba.data(), image.width, image.height);
    if (texture != nullptr) {
        texture->path = path;
    }
    return texture;
}

Texture2D* Texture2D::createWithPngData(const unsigned char* data, size_t size) {
    PngImage image;
    std::string error;
    if (!PngImage::decode(data, size, image, limits(), &error)) {
        log("Texture2D: cannot decode PNG data: %s", error.c_str());
        return nullptr;
    }
    return createWithRgba(image.rgba.data(), image.width, image.height);
}

Texture2D* Texture2D::createWithRgba(const unsigned char* rgba, int width, int height) {
    auto* texture = new Texture2D();
    if (!texture->initWithRgba(rgba, width, height)) {
        delete texture;
        return nullptr;
    }
    texture->autorelease();
    return texture;
}

Texture2D::~Texture2D() {
    GlStateCache::getInstance().deleteTexture(name);
}

bool Texture2D::initWithRgba(const unsigned char* rgba, int pixelWidth, int pixelHeight) {
    // A non-zero name means the object already holds a texture; a second upload would overwrite
    // that name and leak it.
    if (rgba == nullptr || pixelWidth <= 0 || pixelHeight <= 0 || name != 0) {
        return false;
    }
    GLuint glName = 0;
    glGenTextures(1, &glName);
    if (glName == 0) {
        log("Texture2D: glGenTextures failed (no GL context?)");
        return false;
    }
    GlStateCache::getInstance().bindTexture2D(glName);
    // Rows are packed without padding. A 3-pixel row is 12 bytes, but under an alignment of 8 GL
    // would step 16 bytes and skew the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Only level 0 is uploaded. GL's default minifying filter expects mipmaps and would leave the
    // texture incomplete, so a filter without them is set.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // OpenGL ES 2.0 requires clamping for sizes that are not powers of two, unless an extension
    // lifts this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Row 0 of the picture (its top) lands at texture coordinate v = 0.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixelWidth, pixelHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba);
    name = glName;
    if (ENGINE_CHECK_GL_ERROR() != 0) {
        GlStateCache::getInstance().deleteTexture(name);
        // Reset so that the destructor, which runs next when createWithRgba() deletes the object,
        // does not see the name just deleted.
        name = 0;
        return false;
    }
    width = pixelWidth;
    height = pixelHeight;
    return true;
}

}  // namespace engine
