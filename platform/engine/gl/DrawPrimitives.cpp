// Immediate debug drawing in a uniform colour: points, lines, polygons, circles.
#include "engine/gl/DrawPrimitives.h"

#include <GLES2/gl2.h>

#include "engine/gl/GlError.h"
#include "engine/gl/GlStateCache.h"
#include "engine/gl/ProgramCache.h"
#include "engine/gl/Renderer.h"

namespace engine {

namespace {

// Draws point lists straight from the caller's memory in one colour with alpha blending. Both
// public functions only choose a primitive type and pass through here; null or empty input, or a
// missing program, draws nothing. The program is made current before its uniforms are set, as
// OpenGL requires, and each draw is added to the renderer's counts.
void drawArrays(GLenum mode, const Vec2* points, size_t count, Color4F color) {
    if (points == nullptr || count == 0) {
        return;
    }
    GlProgram* program = ProgramCache::getInstance().getProgram(ProgramCache::kPositionUColor);
    if (program == nullptr) {
        return;
    }
    program->use();
    program->setUniformsForBuiltins();
    program->setUniform4f(program->getUniformLocation("u_color"), color.r, color.g, color.b,
                          color.a);
    GlStateCache& cache = GlStateCache::getInstance();
    cache.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    cache.enableVertexAttribs(kVertexAttribFlagPosition);
    // Client-side arrays need no buffer bound.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Stride 0 means tightly packed pairs of floats, which Vec2 has to match.
    glVertexAttribPointer(kVertexAttribPosition, 2, GL_FLOAT, GL_FALSE, 0, points);
    glDrawArrays(mode, 0, static_cast<GLsizei>(count));
    Renderer::getInstance().addDrawnBatches(1);
    Renderer::getInstance().addDrawnVertices(count);
    ENGINE_CHECK_GL_ERROR();
}

}  // namespace

namespace DrawPrimitives {

void drawPoly(const Vec2* points, size_t count, bool closed, Color4F color) {
    // Four points give four lines when closed and three when open.
    drawArrays(closed ? GL_LINE_LOOP : GL_LINE_STRIP, points, count, color);
}

void drawSolidPoly(const Vec2* points, size_t count, Color4F color) {
    // All triangles share the first point, so five points give three triangles.
    drawArrays(GL_TRIANGLE_FAN, points, count, color);
}

}  // namespace DrawPrimitives

}  // namespace engine
