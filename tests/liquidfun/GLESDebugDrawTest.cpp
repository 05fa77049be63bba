// Every primitive of the liquid drawer on the headless view: what it lights, in which colour,
// scaled by drawRatio, and what it adds to the renderer's statistics.
#include <GLES2/gl2.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/gl/Renderer.h"
#include "gl/GlFixture.h"
#include "liquidfun/GLESDebugDraw.h"

namespace {

using zelframe::GLESDebugDraw;

// Draws each shape on a cleared headless view, reads the frame back and compares a few chosen
// pixels and the renderer's batch and vertex counts with expected values. Every case clears the
// view, calls beginFrame and makes a new drawer, so pixels, counts and a changed ratio do not
// carry over to the next. Lit pixels may be off by one per channel to allow for rounding, while
// dark ones must be exactly black. World coordinates are chosen so that, once scaled, they land in
// the middle of a pixel.
class GLESDebugDrawTest : public zeltest::GlFixture {
protected:
    static std::vector<unsigned char> frame() {
        // Four bytes a pixel keep each row a multiple of four long, so GL's default pack alignment
        // adds no padding and the buffer size is exact.
        std::vector<unsigned char> rgba(static_cast<size_t>(kWidth * kHeight * 4));
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    // RGB at (x, y), y up from the bottom as GL reads the rows.
    static std::vector<int> at(const std::vector<unsigned char>& rgba, int x, int y) {
        // Rows are stored bottom first, so y needs no flipping. Alpha is left out of the result.
        const size_t i = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

// With ratio 2 the corner 4.25 lands on 8.5, the middle of pixel 8, and 12.25 on 24.5, the middle
// of pixel 24. Outlines are therefore looked for at 8 and 24, and (16, 16) tells a filled square
// from an empty one.
TEST_F(GLESDebugDrawTest, EachPrimitiveDrawsItsShapeInItsColourScaledByTheRatio) {
    const b2Color orange(1.0f, 0.5f, 0.0f);
    const std::vector<int> kOrange{255, 128, 0}, kBlack{0, 0, 0};
    const std::vector<int> kRed{255, 0, 0}, kGreen{0, 255, 0};
    // Shapes in world units; ratio 2 puts them at twice the coordinates, on pixel centres.
    const b2Vec2 square[4] = {{4.25f, 4.25f}, {12.25f, 4.25f}, {12.25f, 12.25f}, {4.25f, 12.25f}};
    b2AABB box;
    box.lowerBound.Set(4.25f, 4.25f);
    box.upperBound.Set(12.25f, 12.25f);
    struct Case {
        const char* name;
        std::function<void(GLESDebugDraw&)> draw;
        std::vector<std::pair<int, int>> lit;  // pixels in the expected colour
        std::vector<int> color;
        std::vector<std::pair<int, int>> dark;  // pixels left black
        uint64_t batches, vertices;
    };
    // One transform, looked at once for each of its axes.
    const auto drawAxes = [](GLESDebugDraw& d) {
        // Replaces the ratio of 2 given to the constructor: 0.31 * 50 = 15.5 puts the origin in
        // the middle of pixel 15. Each axis covers pixel 25 and ends before pixel 36.
        d.drawRatio = 50.0f;
        d.DrawTransform(b2Transform(b2Vec2(0.31f, 0.31f), b2Rot(0.0f)));
    };
    // The counts include work that leaves no trace: DrawSolidPolygon keeps the view black yet adds
    // two batches of four vertices, whereas DrawString adds nothing at all.
    const Case cases[] = {
        {"DrawFlatPolygon",
         [&](GLESDebugDraw& d) { d.DrawFlatPolygon(square, 4, orange); },
         {{16, 16}, {10, 22}},
         kOrange,
         {{30, 16}, {16, 30}},
         1,
         4},
        {"DrawPolygon",
         [&](GLESDebugDraw& d) { d.DrawPolygon(square, 4, orange); },
         {{8, 16}, {16, 24}},
         kOrange,
         {{16, 16}},
         1,
         4},
        {"DrawAABB",
         [&](GLESDebugDraw& d) { d.DrawAABB(&box, orange); },
         {{8, 16}, {16, 24}},
         kOrange,
         {{16, 16}},
         1,
         4},
        {"DrawSolidCircle",
         [&](GLESDebugDraw& d) {
             // Scaled, the centre is (32.5, 24.5) and the radius 10, so pixel 40 is inside and
             // pixels 12 away from the centre, to the right and above, stay dark.
             d.DrawSolidCircle({16.25f, 12.25f}, 5.0f, {1, 0}, orange);
         },
         {{32, 24}, {40, 24}},
         kOrange,
         {{44, 24}, {32, 36}},
         1,
         16},
        {"DrawCircle",
         [&](GLESDebugDraw& d) {
             // The same circle as an outline: the rim crosses pixels 22 and 42 and the centre
             // stays dark.
             d.DrawCircle({16.25f, 12.25f}, 5.0f, orange);
         },
         {{42, 24}, {22, 24}},
         kOrange,
         {{32, 24}},
         1,
         16},
        {"DrawSegment",
         [&](GLESDebugDraw& d) {
             d.DrawSegment({2.25f, 20.25f}, {30.25f, 20.25f}, orange);
         },
         {{10, 40}, {50, 40}},
         kOrange,
         {{30, 38}},
         1,
         2},
        {"DrawPoint",
         [&](GLESDebugDraw& d) {
             // The centre lands on 10.5. A point 8 pixels wide would also cover pixel 12, so the
             // dark pixel there shows that the size passed does not become the width in pixels.
             d.DrawPoint({5.25f, 5.25f}, 8.0f, orange);
         },
         {{10, 10}},
         kOrange,
         {{12, 10}},
         1,
         1},
        {"DrawTransform x axis", drawAxes, {{25, 15}}, kRed, {{15, 36}}, 2, 4},
        {"DrawTransform y axis", drawAxes, {{15, 25}}, kGreen, {{36, 15}}, 2, 4},
        {"DrawSolidPolygon (invisible)",
         [&](GLESDebugDraw& d) { d.DrawSolidPolygon(square, 4, orange); },
         {},
         kBlack,
         {{16, 16}, {8, 16}},
         2,
         8},
        {"DrawString",
         [&](GLESDebugDraw& d) { d.DrawString(1, 1, "%s", "text"); },
         {},
         kBlack,
         {{1, 1}},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        engine::Renderer::getInstance().beginFrame();
        GLESDebugDraw drawer(2.0f);
        c.draw(drawer);
        // GL keeps an error until it is asked for, so this catches one raised anywhere in the
        // drawing above.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(engine::Renderer::getInstance().getDrawnBatches(), c.batches);
        EXPECT_EQ(engine::Renderer::getInstance().getDrawnVertices(), c.vertices);
        const std::vector<unsigned char> rgba = frame();
        for (auto [x, y] : c.lit) {
            const std::vector<int> pixel = at(rgba, x, y);
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_NEAR(pixel[i], c.color[i], 1) << "at " << x << "," << y;
            }
        }
        for (auto [x, y] : c.dark) {
            EXPECT_EQ(at(rgba, x, y), kBlack) << "at " << x << "," << y;
        }
    }
}

// The colours passed are red and green, so a drawer that used them would fail the comparison with
// the water colour.
TEST_F(GLESDebugDrawTest, ParticlesAreWaterColouredDiscsWhateverColoursArePassed) {
    EXPECT_EQ(GLESDebugDraw().getParticleDrawing(), GLESDebugDraw::ParticleDrawing::kDiscQuads);
    // Scaled by 2, the discs are centred on (16.5, 16.5) and (40.5, 24.5) with radius 6. Pixel 21
    // lies 5 from the first centre and is lit. Pixel (21, 21) lies about 7.1 away, outside the
    // disc but within the square drawn around it.
    const b2Vec2 centres[2] = {{8.25f, 8.25f}, {20.25f, 12.25f}};
    const particles::ParticleColor colours[2] = {{255, 0, 0, 255}, {0, 255, 0, 255}};
    const std::vector<int> water{69, 126, 168};
    using Drawing = GLESDebugDraw::ParticleDrawing;
    struct Case {
        const char* name;
        Drawing drawing;
        uint64_t batches, vertices;
    };
    // The three ways must look alike and differ only in cost: a fan takes 16 vertices per particle
    // and a quad 4, so two particles make 32 or 8.
    const Case cases[] = {
        {"one fan each", Drawing::kFanEach, 2, 32},
        {"fans in one call", Drawing::kFanBatch, 1, 32},
        {"disc quads", Drawing::kDiscQuads, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glClear(GL_COLOR_BUFFER_BIT);
        engine::Renderer::getInstance().beginFrame();
        GLESDebugDraw drawer(2.0f);
        drawer.setParticleDrawing(c.drawing);
        drawer.DrawParticles(centres, 3.0f, colours, 2);
        // A count of zero must leave the batch and vertex figures as the call before it set them.
        drawer.DrawParticles(centres, 3.0f, colours, 0);  // nothing
        EXPECT_EQ(engine::Renderer::getInstance().getDrawnBatches(), c.batches);
        EXPECT_EQ(engine::Renderer::getInstance().getDrawnVertices(), c.vertices);
        const std::vector<unsigned char> rgba = frame();
        for (auto [x, y] : {std::pair{16, 16}, std::pair{21, 16}, std::pair{40, 24}}) {
            const std::vector<int> pixel = at(rgba, x, y);
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_NEAR(pixel[i], water[i], 1) << "at " << x << "," << y;
            }
        }
        EXPECT_EQ(at(rgba, 16, 24), (std::vector<int>{0, 0, 0}));  // outside both discs
        EXPECT_EQ(at(rgba, 21, 21), (std::vector<int>{0, 0, 0}));  // in the square, not the disc
    }
}

TEST_F(GLESDebugDrawTest, MoreParticlesThanOneCallCanAddressTakeMoreCalls) {
    // 16-bit indices reach 16,384 quads or 4,096 fans a call; the last particle stands apart.
    using Drawing = GLESDebugDraw::ParticleDrawing;
    // One more than 16,384, so the quads need a second call for a single particle. Only that
    // particle stands at the other spot, which makes a lost last call visible.
    std::vector<b2Vec2> centres(16385, b2Vec2(8.25f, 8.25f));
    centres.back().Set(20.25f, 12.25f);
    struct Case {
        const char* name;
        Drawing drawing;
        uint64_t batches;
    };
    // 16,384 quads of 4 vertices and 4,096 fans of 16 both come to 65,536, all that a 16-bit index
    // can reach. The fans therefore take four full calls and a fifth for the last particle.
    const Case cases[] = {{"disc quads", Drawing::kDiscQuads, 2},
                          {"fans in one call", Drawing::kFanBatch, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glClear(GL_COLOR_BUFFER_BIT);
        engine::Renderer::getInstance().beginFrame();
        GLESDebugDraw drawer(2.0f);
        drawer.setParticleDrawing(c.drawing);
        // No colours are passed, which works here because particles take the water colour anyway.
        drawer.DrawParticles(centres.data(), 3.0f, nullptr, static_cast<int32>(centres.size()));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(engine::Renderer::getInstance().getDrawnBatches(), c.batches);
        const std::vector<unsigned char> rgba = frame();
        EXPECT_EQ(at(rgba, 40, 24), (std::vector<int>{69, 126, 168}));  // the last one
        EXPECT_EQ(at(rgba, 16, 16), (std::vector<int>{69, 126, 168}));
        // Lies between the two discs, 12 pixels from the first centre, where a triangle joining
        // vertices of different particles could show.
        EXPECT_EQ(at(rgba, 28, 16), (std::vector<int>{0, 0, 0}));
    }
}

}  // namespace
