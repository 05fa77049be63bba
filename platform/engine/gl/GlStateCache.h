#pragma once

#include <cstdint>

namespace engine {

/// Vertex attribute locations every built-in and effect program binds.
enum VertexAttrib : uint32_t {
    kVertexAttribPosition = 0,
    kVertexAttribColor = 1,
    kVertexAttribTexCoord = 2,
};

/// Bits for GlStateCache::enableVertexAttribs.
enum VertexAttribFlag : uint32_t {
    kVertexAttribFlagNone = 0,
    kVertexAttribFlagPosition = 1u << kVertexAttribPosition,
    kVertexAttribFlagColor = 1u << kVertexAttribColor,
    kVertexAttribFlagTexCoord = 1u << kVertexAttribTexCoord,
    kVertexAttribFlagPosColorTex =
        kVertexAttribFlagPosition | kVertexAttribFlagColor | kVertexAttribFlagTexCoord,
};

/// Remembers the GL state the engine sets so that redundant GL calls are skipped.
/// Code that changes the same state behind its back must call invalidate().
class GlStateCache {
public:
    /// The cache of the GL thread's context.
    static GlStateCache& getInstance();

    /// glUseProgram unless `program` is already in use.
    void useProgram(uint32_t program);
    /// Binds `texture` to GL_TEXTURE_2D on unit 0 unless already bound.
    void bindTexture2D(uint32_t texture);
    /// Sets the blend function; (GL_ONE, GL_ZERO) turns blending off.
    void blendFunc(uint32_t src, uint32_t dst);
    /// Enables exactly the vertex attributes whose bits are set (attributes 0 to 15).
    void enableVertexAttribs(uint32_t flags);
    /// Bits of the vertex attributes enabled through the cache.
    uint32_t getEnabledVertexAttribs() const { return attribs; }
    /// Deletes the texture and forgets it if bound.
    void deleteTexture(uint32_t texture);
    /// Deletes the program and forgets it if in use.
    void deleteProgram(uint32_t program);
    /// Forgets everything; the next calls reach GL again.
    void invalidate();

    /// Number of GL calls the cache let through (for checks and tests).
    uint64_t getGlCallCount() const { return glCalls; }

private:
    bool programKnown = false;
    uint32_t programInUse = 0;
    bool textureKnown = false;
    uint32_t boundTexture = 0;
    uint32_t blendSrc = 0;
    uint32_t blendDst = 0;
    bool blendKnown = false;
    uint32_t attribs = 0;
    bool attribsKnown = false;
    uint64_t glCalls = 0;
};

}  // namespace engine
