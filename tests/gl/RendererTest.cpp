// Tests of the renderer's drawing order, state cache and error reports.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/gl/DrawPrimitives.h"
#include "engine/gl/GlError.h"
#include "engine/gl/GlStateCache.h"
#include "engine/gl/ProgramCache.h"
#include "engine/gl/Renderer.h"
#include "gl/GlFixture.h"

namespace {

using engine::Color4F;
using engine::CustomCommand;
using engine::Renderer;
using engine::Vec2;

class RendererTest : public zeltest::GlFixture {
protected:
    // Clears with alpha 1, so untouched pixels read back as 0, 0, 0, 255.
    static void clear() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // The fixture's projection maps one unit to one pixel, so the corners are pixel edges: x0 and
    // y0 are the first column and row filled, x1 and y1 the first ones left out.
    static void rect(float x0, float y0, float x1, float y1, Color4F color) {
        const Vec2 quad[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        engine::DrawPrimitives::drawSolidPoly(quad, 4, color);
    }
};

// The uniform-colour program fills exactly the quad it is given.
TEST_F(RendererTest, UniformColourQuadLandsWhereAsked) {
    clear();
    engine::GlProgram* program =
        engine::ProgramCache::getInstance().getProgram(engine::ProgramCache::kPositionUColor);
    ASSERT_NE(program, nullptr);
    EXPECT_GE(program->getUniformLocation("u_color"), 0);
    EXPECT_GE(program->getUniformLocation("u_pointSize"), 0);
    rect(16, 8, 48, 24, {0, 1, 0, 1});
    EXPECT_EQ(engine::checkGlError(__FILE__, __func__, __LINE__), 0u);

    const std::vector<unsigned char> rows = surface->readPixels();
    const std::vector<int> green{0, 255, 0, 255};
    const std::vector<int> black{0, 0, 0, 255};
    const std::vector<zeltest::ExpectedPixel> expected = {
        {16, 8, green},  {47, 23, green}, {30, 15, green},  // the quad's corners and middle
        {15, 15, black}, {48, 15, black}, {30, 7, black},  {30, 24, black},  // just outside it
    };
    zeltest::expectPixels([&rows](int x, int y) { return pixelAt(rows, x, y); }, expected);
}

// Commands run by ascending global Z, queue order for ties; later ones paint over earlier.
TEST_F(RendererTest, CommandsSortByGlobalZStably) {
    clear();
    Renderer& renderer = Renderer::getInstance();
    renderer.beginFrame();
    std::vector<int> order;
    CustomCommand red, blue, tieA, tieB;
    red.init(5.0f);
    red.func = [&] {
        order.push_back(1);
        rect(0, 0, 40, 40, {1, 0, 0, 1});
    };
    blue.init(-1.0f);
    blue.func = [&] {
        order.push_back(2);
        rect(20, 20, 64, 48, {0, 0, 1, 1});
    };
    tieA.init(5.0f);
    tieA.func = [&] { order.push_back(3); };
    tieB.init(5.0f);
    tieB.func = [&] { order.push_back(4); };
    renderer.addCommand(&red);
    renderer.addCommand(&tieA);
    renderer.addCommand(&blue);
    renderer.addCommand(&tieB);
    renderer.render();

    EXPECT_EQ(order, (std::vector<int>{2, 1, 3, 4}));
    EXPECT_EQ(renderer.queuedCount(), 0u);
    const std::vector<unsigned char> rows = surface->readPixels();
    // Red (Z 5) covers the overlap although blue was queued after it.
    EXPECT_EQ(pixelAt(rows, 30, 30), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(rows, 50, 40), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(renderer.getDrawnBatches(), 2u);
    EXPECT_EQ(renderer.getDrawnVertices(), 8u);
    renderer.beginFrame();
    EXPECT_EQ(renderer.getDrawnBatches(), 0u);
    EXPECT_EQ(renderer.getDrawnVertices(), 0u);
}

// A command queued while rendering runs in the same render(), after the current pass.
TEST_F(RendererTest, CommandQueuedDuringRenderRunsAfter) {
    Renderer& renderer = Renderer::getInstance();
    std::vector<int> order;
    CustomCommand outer, inner;
    // The Z is far below that of outer: sorted into the same pass, inner would come first, so the
    // order 1, 2 shows it got a pass of its own.
    inner.init(-100.0f);
    inner.func = [&] { order.push_back(2); };
    outer.init(0.0f);
    outer.func = [&] {
        order.push_back(1);
        // The queue grows here while render() is working through it, so render() must cope with
        // additions and look for new commands before it returns.
        renderer.addCommand(&inner);
    };
    renderer.addCommand(&outer);
    renderer.render();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// Repeated identical state requests reach GL once.
TEST_F(RendererTest, StateCacheSkipsRedundantCalls) {
    engine::GlStateCache& cache = engine::GlStateCache::getInstance();
    // Makes the cache forget what it believes GL is set to. Without this, state left by an earlier
    // test could match a request and lower the count.
    cache.invalidate();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    const uint64_t before = cache.getGlCallCount();
    // The first round accounts for all 18 calls; the second and third ask for what is already set
    // and must add none.
    for (int i = 0; i < 3; ++i) {
        cache.bindTexture2D(texture);
        cache.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        cache.enableVertexAttribs(engine::kVertexAttribFlagPosColorTex);
    }
    // One texture bind, one blend change, 16 attribute states from an unknown start.
    EXPECT_EQ(cache.getGlCallCount() - before, 18u);
    // GL is asked directly, because a count alone would not show that the right state arrived.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture);
    GLint enabled = 0;
    glGetVertexAttribiv(engine::kVertexAttribColor, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_TRUE);
    // The mask names the full set of wanted attributes, so leaving colour out has to switch it
    // off.
    cache.enableVertexAttribs(engine::kVertexAttribFlagPosition);
    glGetVertexAttribiv(engine::kVertexAttribColor, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_FALSE);
    // Deleting through the cache lets it drop its record of the binding. GL may hand out the same
    // name again, and a stale record would then suppress a bind that is needed.
    cache.deleteTexture(texture);
    const uint64_t afterDelete = cache.getGlCallCount();
    cache.bindTexture2D(texture);  // forgotten, so it reaches GL again
    EXPECT_EQ(cache.getGlCallCount() - afterDelete, 1u);
    cache.bindTexture2D(0);
}

// GL errors are logged with the exact text and the code is returned.
TEST_F(RendererTest, GlErrorIsLoggedWithPlace) {
    std::vector<std::string> lines;
    engine::setLogSink([&](const std::string& line) { lines.push_back(line); });
    glEnable(0x1234);  // not a capability: GL_INVALID_ENUM
    const uint32_t code = engine::checkGlError("file.cpp", "onDraw", 42);
    // The sink holds a reference to a local, so it is removed before that local goes out of scope,
    // and ahead of the assertion that could leave the test early.
    engine::setLogSink(nullptr);
    EXPECT_EQ(code, static_cast<uint32_t>(GL_INVALID_ENUM));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "OpenGL error 0x0500 in file.cpp onDraw 42");
    // Reading a GL error clears it, so a second check finds nothing and returns 0.
    EXPECT_EQ(engine::checkGlError("file.cpp", "onDraw", 43), 0u);
}

// A shader that does not compile yields no program and a log line with the compiler text.
TEST_F(RendererTest, BadShaderIsRefused) {
    std::string logged;
    engine::setLogSink([&](const std::string& line) { logged += line; });
    // Only the first source, the vertex shader, is broken, so the log must name that stage.
    engine::GlProgram* program =
        engine::GlProgram::createWithSources("void main() { oops }", "void main() {}");
    engine::setLogSink(nullptr);
    EXPECT_EQ(program, nullptr);
    EXPECT_NE(logged.find("vertex shader failed to compile"), std::string::npos);
}

// A program built into the cache is found under its name; one that fails to build leaves the
// name empty, and an earlier program under it is kept.
TEST_F(RendererTest, CacheKeepsOnlyProgramsThatBuild) {
    const char* const vertex =
        "attribute vec4 a_position; void main() { gl_Position = a_position; }";
    const char* const fragment = "void main() { gl_FragColor = vec4(1.0); }";
    engine::ProgramCache cache;
    engine::setLogSink([](const std::string&) {});
    EXPECT_EQ(cache.addProgramFromSources("test.bad", "void main() { oops }", fragment), nullptr);
    EXPECT_EQ(cache.getProgram("test.bad"), nullptr);
    engine::GlProgram* built = cache.addProgramFromSources("test.good", vertex, fragment);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(cache.getProgram("test.good"), built);
    EXPECT_EQ(built->getReferenceCount(), 1u);  // the cache's own
    EXPECT_EQ(cache.addProgramFromSources("test.good", vertex, "void main() { oops }"), nullptr);
    engine::setLogSink(nullptr);
    EXPECT_EQ(cache.getProgram("test.good"), built);
    cache.clear();
}

}  // namespace
