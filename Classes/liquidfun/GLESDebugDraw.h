#pragma once

#include <cstdint>
#include <vector>

#include "liquidfun/DiscBatch.h"
#include "particles/ParticleDraw.h"

namespace engine {
class GlProgram;
}

namespace zelframe {

/// Draws a particle world with GL ES 2.0 under the engine's current matrix stacks, through
/// the built-in position + uniform colour program. World coordinates are multiplied by
/// `drawRatio`. Every primitive adds its draw calls and vertices to the renderer's statistics
/// and logs "OpenGL error 0x%04X in %s %s %d\n" (with its own name) when GL reports an error.
/// GL thread only.
class GLESDebugDraw : public particles::ParticleDraw {
public:
    /// The water colour every particle is drawn in (the colours passed in are ignored).
    static constexpr float kWaterColor[4] = {0.2706f, 0.4941f, 0.6588f, 1.0f};

    /// Ratio 1.0.
    GLESDebugDraw();
    /// World-to-node scale `ratio`.
    explicit GLESDebugDraw(float ratio);

    /// Line loop in (r, g, b, 1).
    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) override;
    /// Filled polygon and its outline, both fully transparent: fixtures stay invisible.
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) override;
    /// The 16 rim points of the circle, as points.
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
    /// A filled 16-sided disc (the axis is not drawn).
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis,
                         const b2Color& color) override;
    /// Each particle as a filled 16-sided disc in the water colour, issued as
    /// getParticleDrawing() says.
    void DrawParticles(const b2Vec2* centers, float radius, const particles::ParticleColor* colors,
                       int32 count) override;
    /// One line.
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
    /// The x axis in red and the y axis in green, 0.4 long.
    void DrawTransform(const b2Transform& xf) override;
    /// Filled polygon in (r, g, b, 1).
    virtual void DrawFlatPolygon(const b2Vec2* vertices, int32 count, const b2Color& color);
    /// One point (the size is not used).
    void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override;
    /// Draws nothing.
    virtual void DrawString(int x, int y, const char* format, ...);
    /// Outline of the box.
    virtual void DrawAABB(const b2AABB* box, const b2Color& color);

    /// How DrawParticles issues the discs. Each way lights the same pixels, the quads up to
    /// pixel centres within 1/128 of a pixel of a disc's rim (see DiscBatch).
    enum class ParticleDrawing {
        /// One triangle fan of the 16 rim points per particle, one draw call each.
        kFanEach,
        /// The fans' own triangles as one indexed triangle list: one call, 14 triangles each.
        kFanBatch,
        /// One quad per particle cut to the disc by its fragment shader: one call, 2
        /// triangles each (the default; the fan batch stands in if its program cannot be
        /// built).
        kDiscQuads,
    };
    void setParticleDrawing(ParticleDrawing drawing) { particleDrawing = drawing; }
    ParticleDrawing getParticleDrawing() const { return particleDrawing; }
    /// true: one call for all particles (the disc quads); false: one fan per particle.
    void setBatchParticles(bool batch) {
        particleDrawing = batch ? ParticleDrawing::kDiscQuads : ParticleDrawing::kFanEach;
    }
    bool getBatchParticles() const { return particleDrawing != ParticleDrawing::kFanEach; }

    /// Scale from world metres to node units.
    float drawRatio;

private:
    // Fetches the built-in program and its two colour uniforms (again later if no GL
    // context was current at construction).
    void initShader();
    void drawVertices(uint32_t mode, const b2Vec2* vertices, int32 count, const float color[4],
                      const char* primitive);
    bool useProgram(const float color[4]);
    void drawParticlesBatched(const b2Vec2* centers, float radius, int32 count);

    engine::GlProgram* shaderProgram = nullptr;
    int pointSizeLocation = -1;
    int colorLocation = -1;
    ParticleDrawing particleDrawing = ParticleDrawing::kDiscQuads;
    DiscBatch discBatch;
    std::vector<float> batchVertices;
    std::vector<uint16_t> batchIndices;
};

}  // namespace zelframe
