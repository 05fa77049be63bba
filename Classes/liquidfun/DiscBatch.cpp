// Many equal 16-sided discs in one draw call: a quad each, cut to the disc by its shader.
#include "liquidfun/DiscBatch.h"

#include <GLES2/gl2.h>

#include <algorithm>

#include "engine/gl/GlError.h"
#include "engine/gl/GlProgram.h"
#include "engine/gl/GlStateCache.h"
#include "engine/gl/ProgramCache.h"
#include "engine/gl/Renderer.h"

namespace zelframe {

namespace {

// a_texCoord carries the corner in radii (±1); interpolated over an affine image of the
// quad it is, at each pixel centre, that centre's place in the disc's own frame.
const char* const kVertexSource = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
uniform mat4 u_MVPMatrix;
varying vec2 v_offset;
void main() {
    gl_Position = u_MVPMatrix * a_position;
    v_offset = a_texCoord;
}
)";

// The disc is symmetric about both axes and the diagonal, so the offset is folded into
// 0..45 degrees, where two rim edges bound it: from rim point 0 to 1 (outward normal at
// 11.25 degrees) and from 1 to 2 (33.75 degrees), both cos(11.25 degrees) from the centre.
const char* const kFragmentSource = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform vec4 u_color;
varying vec2 v_offset;
const vec2 kNormal1 = vec2(0.98078528, 0.19509032);
const vec2 kNormal2 = vec2(0.83146961, 0.55557023);
const float kApothem = 0.98078528;
void main() {
    vec2 a = abs(v_offset);
    vec2 p = vec2(max(a.x, a.y), min(a.x, a.y));
    if (dot(p, kNormal1) > kApothem || dot(p, kNormal2) > kApothem) {
        discard;
    }
    gl_FragColor = u_color;
}
)";

// Quads one call can address with 16-bit indices.
constexpr int32_t kMaxQuads = 65536 / 4;
constexpr int8_t kCorners[8] = {-1, -1, 1, -1, 1, 1, -1, 1};

engine::GlProgram* discProgram() {
    engine::ProgramCache& cache = engine::ProgramCache::getInstance();
    if (engine::GlProgram* program = cache.getProgram(DiscBatch::kProgramName)) {
        return program;
    }
    return cache.addProgramFromSources(DiscBatch::kProgramName, kVertexSource, kFragmentSource);
}

}  // namespace

bool DiscBatch::draw(const b2Vec2* centers, float radius, float ratio, int32_t count,
                     const float color[4], const char* primitive) {
    if (programRefused) {
        return false;
    }
    engine::GlProgram* program = discProgram();
    if (program == nullptr) {
        programRefused = true;  // logged once by the build; not tried again every frame
        return false;
    }
    if (centers == nullptr || count <= 0) {
        return true;
    }
    program->use();
    program->setUniformsForBuiltins();
    program->setUniform4f(program->getUniformLocation("u_color"), color[0], color[1], color[2],
                          color[3]);
    engine::GlStateCache& cache = engine::GlStateCache::getInstance();
    cache.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    cache.enableVertexAttribs(engine::kVertexAttribFlagPosition |
                              engine::kVertexAttribFlagTexCoord);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    const auto n = static_cast<size_t>(count);
    // Corners and indices depend only on the count: built once for the most seen.
    if (corners.size() < 8 * n) {
        const size_t built = corners.size() / 8;
        corners.resize(8 * n);
        for (size_t i = built; i < n; ++i) {
            std::copy(kCorners, kCorners + 8, &corners[8 * i]);
        }
    }
    const size_t quadsPerCall = static_cast<size_t>(std::min(count, kMaxQuads));
    if (indices.size() < 6 * quadsPerCall) {
        const size_t built = indices.size() / 6;
        indices.resize(6 * quadsPerCall);
        for (size_t i = built; i < quadsPerCall; ++i) {
            const auto base = static_cast<uint16_t>(4 * i);
            const uint16_t quad[6] = {
                base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)};
            std::copy(quad, quad + 6, &indices[6 * i]);
        }
    }
    // The corners are the fan's rim points 0, 4, 8 and 12 combined, computed as the fan's
    // are, so the quad's edges fall exactly on the fan's outermost points.
    positions.resize(8 * n);
    float* out = positions.data();
    for (size_t i = 0; i < n; ++i) {
        const b2Vec2 c = centers[i];
        const float left = (c.x + radius * -1.0f) * ratio;
        const float right = (c.x + radius * 1.0f) * ratio;
        const float bottom = (c.y + radius * -1.0f) * ratio;
        const float top = (c.y + radius * 1.0f) * ratio;
        const float quad[8] = {left, bottom, right, bottom, right, top, left, top};
        std::copy(quad, quad + 8, out);
        out += 8;
    }
    engine::Renderer& renderer = engine::Renderer::getInstance();
    for (size_t first = 0; first < n; first += quadsPerCall) {
        const size_t quads = std::min(quadsPerCall, n - first);
        glVertexAttribPointer(engine::kVertexAttribPosition, 2, GL_FLOAT, GL_FALSE, 0,
                              &positions[8 * first]);
        glVertexAttribPointer(engine::kVertexAttribTexCoord, 2, GL_BYTE, GL_FALSE, 0,
                              &corners[8 * first]);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(6 * quads), GL_UNSIGNED_SHORT,
                       indices.data());
        renderer.addDrawnBatches(1);
        renderer.addDrawnVertices(4 * quads);
    }
    // Leave the attributes as the drawer's other primitives expect them.
    cache.enableVertexAttribs(engine::kVertexAttribFlagPosition);
    engine::checkGlError(__FILE__, primitive, __LINE__);
    return true;
}

}  // namespace zelframe
