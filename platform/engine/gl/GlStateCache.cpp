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
    // The known flag is separate from the value because 0 is a valid name: without it, the first
    // useProgram(0) after invalidate() would be skipped.
    if (programKnown && program == programInUse) {
        return;
    }
    glUseProgram(program);
    ++glCalls;
    programInUse = program;
    programKnown = true;
}

void GlStateCache::bindTexture2D(uint32_t texture) {
    static_assert(sizeof(GLuint) == sizeof(uint32_t), "GL names are 32-bit");
    if (textureKnown && texture == boundTexture) {
        return;
    }
    // Unit 0 is selected before each real bind, because glBindTexture acts on the active unit,
    // which other code may have changed.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    ++glCalls;
    boundTexture = texture;
    textureKnown = true;
}

void GlStateCache::blendFunc(uint32_t src, uint32_t dst) {
    if (blendKnown && src == blendSrc && dst == blendDst) {
        return;
    }
    // With factors one and zero the source replaces the destination, which is what drawing without
    // blending does.
    if (src == GL_ONE && dst == GL_ZERO) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(src, dst);
    }
    ++glCalls;
    blendSrc = src;
    blendDst = dst;
    blendKnown = true;
}

void GlStateCache::enableVertexAttribs(uint32_t flags) {
    for (uint32_t i = 0; i < kMaxAttribs; ++i) {
        const uint32_t bit = 1u << i;
        const bool want = (flags & bit) != 0;
        const bool have = (attribs & bit) != 0;
        // Only differences reach GL: going from bits 001 to 111 enables attributes 1 and 2 and
        // leaves 0 alone. After invalidate() all 16 are set again.
        if (attribsKnown && want == have) {
            continue;
        }
        if (want) {
            glEnableVertexAttribArray(i);
        } else {
            glDisableVertexAttribArray(i);
        }
        ++glCalls;
    }
    attribs = flags;
    attribsKnown = true;
}

void GlStateCache::deleteTexture(uint32_t texture) {
    if (texture == 0) {
        return;
    }
    // Deleting a bound texture makes GL bind 0 instead, and its name may be reused, so the next
    // bind must not be skipped.
    if (texture == boundTexture) {
        textureKnown = false;
    }
    glDeleteTextures(1, &texture);
}

void GlStateCache::deleteProgram(uint32_t program) {
    if (program == 0) {
        return;
    }
    if (program == programInUse) {
        programKnown = false;
    }
    glDeleteProgram(program);
}

// The call counter is kept, as it is a running total and not GL state.
void GlStateCache::invalidate() {
    programKnown = false;
    textureKnown = false;
    blendKnown = false;
    attribs = 0;
    attribsKnown = false;
}

}  // namespace engine
