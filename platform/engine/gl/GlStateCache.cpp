// Spares GL calls that would set state that is already set.
#include "engine/gl/GlStateCache.h"

#include <GLES2/gl2.h>

namespace engine {

namespace {
constexpr uint32_t kMaxAttribs = 16;
}

GlStateCache& GlStateCache::getInstance() {
    static GlStateCache instance;
    return instance;
}

void GlStateCache::useProgram(uint32_t program) {
    if (programKnown_ && program == program_) {
        return;
    }
    glUseProgram(program);
    ++glCalls_;
    program_ = program;
    programKnown_ = true;
}

void GlStateCache::bindTexture2D(uint32_t texture) {
    static_assert(sizeof(GLuint) == sizeof(uint32_t), "GL names are 32-bit");
    if (textureKnown_ && texture == texture_) {
        return;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    ++glCalls_;
    texture_ = texture;
    textureKnown_ = true;
}

void GlStateCache::blendFunc(uint32_t src, uint32_t dst) {
    if (blendKnown_ && src == blendSrc_ && dst == blendDst_) {
        return;
    }
    if (src == GL_ONE && dst == GL_ZERO) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(src, dst);
    }
    ++glCalls_;
    blendSrc_ = src;
    blendDst_ = dst;
    blendKnown_ = true;
}

void GlStateCache::enableVertexAttribs(uint32_t flags) {
    for (uint32_t i = 0; i < kMaxAttribs; ++i) {
        const uint32_t bit = 1u << i;
        const bool want = (flags & bit) != 0;
        const bool have = (attribs_ & bit) != 0;
        if (attribsKnown_ && want == have) {
            continue;
        }
        if (want) {
            glEnableVertexAttribArray(i);
        } else {
            glDisableVertexAttribArray(i);
        }
        ++glCalls_;
    }
    attribs_ = flags;
    attribsKnown_ = true;
}

void GlStateCache::deleteTexture(uint32_t texture) {
    if (texture == 0) {
        return;
    }
    if (texture == texture_) {
        textureKnown_ = false;
    }
    glDeleteTextures(1, &texture);
}

void GlStateCache::deleteProgram(uint32_t program) {
    if (program == 0) {
        return;
    }
    if (program == program_) {
        programKnown_ = false;
    }
    glDeleteProgram(program);
}

void GlStateCache::invalidate() {
    programKnown_ = false;
    textureKnown_ = false;
    blendKnown_ = false;
    attribs_ = 0;
    attribsKnown_ = false;
}

}  // namespace engine
