// GL ES 2.0 drawing of a particle world: transparent fixtures and water-coloured discs.
#include "liquidfun/GLESDebugDraw.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

#include "engine/gl/GlError.h"
#include "engine/gl/GlProgram.h"
#include "engine/gl/GlStateCache.h"
#include "engine/gl/ProgramCache.h"
#include "engine/gl/Renderer.h"

namespace zelframe {

namespace {

// Draws a physics world's shapes and particles with GL, multiplying world coordinates by
// drawRatio. The single-shape methods build their points and pass them to drawVertices, which has
// useProgram set up the shader, colour and blending before it draws. DrawParticles chooses between
// disc quads, indexed batches and one fan per particle. The shader is looked up at construction
// and again on later draws until it is found. Batch vertices are refilled for every call, while
// the indices are kept and only extended.
constexpr int kCircleSegments = 16;
constexpr float kPi = 3.1415927f;
constexpr float kInvisible[4] = {0.0f, 0.0f, 0.0f, 0.0f};
// One 16-sided disc as a fan: 14 triangles.
constexpr int kDiscTriangles = kCircleSegments - 2;
// Particles one batched call can address with 16-bit indices.
constexpr int32 kMaxBatchParticles = 65536 / kCircleSegments;

// Rim offsets of a unit circle, k = 0 .. 15.
struct UnitCircle {
    float x[kCircleSegments];
    float y[kCircleSegments];
    UnitCircle() {
        for (int k = 0; k < kCircleSegments; ++k) {
            // The divisor 8 belongs to the 16 segments: 16 steps of pi / 8 make one full turn, and
            // k = 4 gives a quarter turn. Changing the segment count alone would leave the rim
            // open or overlapping.
            const float angle = static_cast<float>(k) * kPi / 8.0f;
            x[k] = std::cos(angle);
            y[k] = std::sin(angle);
        }
    }
};

const UnitCircle& unitCircle() {
    // Built once on first use, so later circles need no sine or cosine calls.
    static const UnitCircle circle;
    return circle;
}

void opaque(const b2Color& color, float out[4]) {
    out[0] = color.r;
    out[1] = color.g;
    out[2] = color.b;
    // The colour's own alpha is ignored, so these shapes are drawn fully opaque.
    out[3] = 1.0f;
}

// The 16 rim points of a circle, in world units.
void circlePoints(const b2Vec2& center, float radius, b2Vec2 out[kCircleSegments]) {
    const UnitCircle& unit = unitCircle();
    for (int k = 0; k < kCircleSegments; ++k) {
        out[k].Set(center.x + radius * unit.x[k], center.y + radius * unit.y[k]);
    }
}

}  // namespace

GLESDebugDraw::GLESDebugDraw() : GLESDebugDraw(1.0f) {}

GLESDebugDraw::GLESDebugDraw(float ratio) : drawRatio(ratio) {
    initShader();
}

void GLESDebugDraw::initShader() {
    shaderProgram =
        engine::ProgramCache::getInstance().getProgram(engine::ProgramCache::kPositionUColor);
    if (shaderProgram != nullptr) {
        colorLocation = shaderProgram->getUniformLocation("u_color");
        pointSizeLocation = shaderProgram->getUniformLocation("u_pointSize");
    }
}

bool GLESDebugDraw::useProgram(const float color[4]) {
    // The program may not have been in the cache at construction, so the lookup is repeated here.
    // While it still fails, callers draw nothing.
    if (shaderProgram == nullptr) {
        initShader();
        if (shaderProgram == nullptr) {
            return false;
        }
    }
    // Uniforms go to the program in use, so it has to be made current before they are set.
    shaderProgram->use();
    shaderProgram->setUniformsForBuiltins();
    shaderProgram->setUniform4f(colorLocation, color[0], color[1], color[2], color[3]);
    engine::GlStateCache& cache = engine::GlStateCache::getInstance();
    cache.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    cache.enableVertexAttribs(engine::kVertexAttribFlagPosition);
    // Callers pass pointers to client memory. With a buffer bound, GL would read such a pointer as
    // an offset into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

void GLESDebugDraw::drawVertices(uint32_t mode, const b2Vec2* vertices, int32 count,
                                 const float color[4], const char* primitive) {
    // Polygons have at most b2_maxPolygonVertices corners; circles have 16.
    constexpr int32 kMaxVertices = std::max(b2_maxPolygonVertices, kCircleSegments);
    // useProgram comes last in the test, so empty input returns without touching any GL state.
    if (vertices == nullptr || count <= 0 || !useProgram(color)) {
        return;
    }
    // The array below has a fixed size, so vertices past the limit are left out.
    count = std::min(count, kMaxVertices);
    float scaled[2 * kMaxVertices];
    for (int32 i = 0; i < count; ++i) {
        scaled[2 * i] = vertices[i].x * drawRatio;
        scaled[2 * i + 1] = vertices[i].y * drawRatio;
    }
    // GL reads client arrays during the draw call itself, so the local array only has to live
    // until glDrawArrays returns.
    glVertexAttribPointer(engine::kVertexAttribPosition, 2, GL_FLOAT, GL_FALSE, 0, scaled);
    glDrawArrays(mode, 0, count);
    engine::Renderer::getInstance().addDrawnBatches(1);
    engine::Renderer::getInstance().addDrawnVertices(static_cast<uint64_t>(count));
    engine::checkGlError(__FILE__, primitive, __LINE__);
}

void GLESDebugDraw::DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) {
    float c[4];
    opaque(color, c);
    drawVertices(GL_LINE_LOOP, vertices, count, c, "DrawPolygon");
}

void GLESDebugDraw::DrawSolidPolygon(const b2Vec2* vertices, int32 count,
                                     const b2Color& /*color*/) {
    // With zero alpha the blend function gives source * 0 + destination * 1, so both calls leave
    // the picture unchanged but still count in the renderer's statistics.
    drawVertices(GL_TRIANGLE_FAN, vertices, count, kInvisible, "DrawSolidPolygon");
    drawVertices(GL_LINE_LOOP, vertices, count, kInvisible, "DrawSolidPolygon");
}

void GLESDebugDraw::DrawCircle(const b2Vec2& center, float radius, const b2Color& color) {
    b2Vec2 points[kCircleSegments];
    circlePoints(center, radius, points);
    float c[4];
    opaque(color, c);
    // The rim appears as 16 separate points, not as a connected line.
    drawVertices(GL_POINTS, points, kCircleSegments, c, "DrawCircle");
}

void GLESDebugDraw::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& /*axis*/,
                                    const b2Color& color) {
    b2Vec2 points[kCircleSegments];
    circlePoints(center, radius, points);
    float c[4];
    opaque(color, c);
    drawVertices(GL_TRIANGLE_FAN, points, kCircleSegments, c, "DrawSolidCircle");
}

void GLESDebugDraw::DrawParticles(const b2Vec2* centers, float radius,
                                  const particles::ParticleColor* /*colors*/, int32 count) {
    if (centers == nullptr || count <= 0) {
        return;
    }
    // The disc batch is tried only in its own mode. When it returns false, control falls through
    // to the indexed batches below, since the mode is not kFanEach either.
    if (particleDrawing == ParticleDrawing::kDiscQuads &&
        discBatch.draw(centers, radius, drawRatio, count, kWaterColor, "DrawParticles")) {
        return;
    }
    if (particleDrawing != ParticleDrawing::kFanEach) {
        // A batch holds up to 65536 / 16 = 4096 particles, so 5000 particles take two calls, of
        // 4096 and 904.
        for (int32 first = 0; first < count; first += kMaxBatchParticles) {
            drawParticlesBatched(centers + first, radius,
                                 std::min(kMaxBatchParticles, count - first));
        }
        return;
    }
    b2Vec2 points[kCircleSegments];
    for (int32 i = 0; i < count; ++i) {
        circlePoints(centers[i], radius, points);
        drawVertices(GL_TRIANGLE_FAN, points, kCircleSegments, kWaterColor, "DrawParticles");
    }
}

// The fans' own triangles (0, k, k + 1) as one indexed triangle list: the same triangles in
// the same order, so the same pixels, in one draw call.
void GLESDebugDraw::drawParticlesBatched(const b2Vec2* centers, float radius, int32 count) {
    if (!useProgram(kWaterColor)) {
        return;
    }
    const auto n = static_cast<size_t>(count);
    const size_t vertexCount = n * kCircleSegments;
    // Two floats for each vertex. The vector is a member, so its storage is reused from call to
    // call.
    batchVertices.resize(2 * vertexCount);
    const UnitCircle& unit = unitCircle();
    float* out = batchVertices.data();
    for (size_t i = 0; i < n; ++i) {
        const b2Vec2 c = centers[i];
        for (int k = 0; k < kCircleSegments; ++k) {
            *out++ = (c.x + radius * unit.x[k]) * drawRatio;
            *out++ = (c.y + radius * unit.y[k]) * drawRatio;
        }
    }
    const size_t indexCount = n * kDiscTriangles * 3;
    // Indices depend only on a particle's place in the batch, not on its position. If 100
    // particles are covered and 150 are needed, only entries 100 to 149 are written; a smaller
    // batch uses the front part of the list.
    if (batchIndices.size() < indexCount) {
        const size_t built = batchIndices.size() / (kDiscTriangles * 3);
        batchIndices.resize(indexCount);
        for (size_t i = built; i < n; ++i) {
            uint16_t* index = &batchIndices[i * kDiscTriangles * 3];
            // The last particle of a full batch has base 4095 * 16 = 65520, and its highest index
            // is 65520 + 15 = 65535, which just fits 16 bits.
            const auto base = static_cast<uint16_t>(i * kCircleSegments);
            for (int k = 1; k <= kDiscTriangles; ++k) {
                *index++ = base;
                *index++ = static_cast<uint16_t>(base + k);
                *index++ = static_cast<uint16_t>(base + k + 1);
            }
        }
    }
    glVertexAttribPointer(engine::kVertexAttribPosition, 2, GL_FLOAT, GL_FALSE, 0,
                          batchVertices.data());
    // The indices also come from client memory, and useProgram unbinds only the array buffer, so
    // the element buffer has to be unbound here.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT,
                   batchIndices.data());
    engine::Renderer::getInstance().addDrawnBatches(1);
    engine::Renderer::getInstance().addDrawnVertices(vertexCount);
    engine::checkGlError(__FILE__, "DrawParticles", __LINE__);
}

void GLESDebugDraw::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) {
    const b2Vec2 points[2] = {p1, p2};
    float c[4];
    opaque(color, c);
    drawVertices(GL_LINES, points, 2, c, "DrawSegment");
}

void GLESDebugDraw::DrawTransform(const b2Transform& xf) {
    constexpr float kAxisScale = 0.4f;
    // Each axis is drawn 0.4 world units long from the transform's origin, x in red and y in
    // green.
    const b2Vec2 xAxis = xf.p + kAxisScale * xf.q.GetXAxis();
    const b2Vec2 yAxis = xf.p + kAxisScale * xf.q.GetYAxis();
    DrawSegment(xf.p, xAxis, b2Color(1.0f, 0.0f, 0.0f));
    DrawSegment(xf.p, yAxis, b2Color(0.0f, 1.0f, 0.0f));
}

void GLESDebugDraw::DrawFlatPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) {
    float c[4];
    opaque(color, c);
    // Unlike DrawSolidPolygon, this fills with the given colour. A fan from the first vertex
    // covers the outline correctly for convex polygons.
    drawVertices(GL_TRIANGLE_FAN, vertices, count, c, "DrawFlatPolygon");
}

void GLESDebugDraw::DrawPoint(const b2Vec2& p, float /*size*/, const b2Color& color) {
    float c[4];
    opaque(color, c);
    drawVertices(GL_POINTS, &p, 1, c, "DrawPoint");
}

void GLESDebugDraw::DrawString(int /*x*/, int /*y*/, const char* /*format*/, ...) {}

void GLESDebugDraw::DrawAABB(const b2AABB* box, const b2Color& color) {
    if (box == nullptr) {
        return;
    }
    // The corners run around the box in order; listing them otherwise would make the line loop
    // cross along the diagonals.
    const b2Vec2 corners[4] = {box->lowerBound, b2Vec2(box->upperBound.x, box->lowerBound.y),
                               box->upperBound, b2Vec2(box->lowerBound.x, box->upperBound.y)};
    float c[4];
    opaque(color, c);
    drawVertices(GL_LINE_LOOP, corners, 4, c, "DrawAABB");
}

}  // namespace zelframe
