// The water's disc quads light the pixels of one fan per particle: 2,000-particle frames of
// the pouring scene and of scattered particles under plain, stretched, turned, tiny and
// large transforms, compared pixel by pixel on the headless view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include "DiscPixels.h"
#include "FaucetPeer.h"
#include "engine/gl/GlSurface.h"
#include "engine/gl/MatrixStack.h"
#include "engine/gl/Renderer.h"
#include "gl/GlView.h"
#include "liquidfun/Faucet.h"
#include "liquidfun/Settings.h"

namespace {

using zelframe::Faucet;
using Drawing = zelframe::GLESDebugDraw::ParticleDrawing;

constexpr int kWidth = 480;
constexpr int kHeight = 320;
constexpr int kLimit = 2000;
// Pixels whose centres lie this near a disc's rim may go either way: the rasteriser snaps
// the fan's corners to its sub-pixel grid (1/256 of a pixel in Mesa's llvmpipe), the
// shader tests the exact disc. Every other pixel is the same. (Measured: at most 21
// pixels of a frame differ, all within 0.0025 of a pixel of a rim.)
constexpr double kRimTolerance = 1.0 / 128.0;

class ParticleDiscTest : public zeltest::ViewTest<kWidth, kHeight> {
protected:
    ParticleDiscTest() : ViewTest("discs") {}

    void setUpView() override {
        zeltest::loadPixelProjection(kWidth, kHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    }

    // The frame `draw` makes under `modelView` with the particles drawn as `drawing`, and
    // the renderer's call count for it.
    template <typename Draw>
    static std::vector<unsigned char> frameOf(zelframe::GLESDebugDraw& drawer, Drawing drawing,
                                              const engine::Mat4& modelView, Draw draw,
                                              uint64_t* calls) {
        drawer.setParticleDrawing(drawing);
        glClear(GL_COLOR_BUFFER_BIT);
        engine::Renderer::getInstance().beginFrame();
        engine::MatrixStack::getInstance().load(engine::MatrixKind::ModelView, modelView);
        draw();
        *calls = engine::Renderer::getInstance().getDrawnBatches();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return zeltest::readFrame(kWidth, kHeight);
    }

    // Draws with one fan per particle and with the quads, and checks that the frames differ
    // at most at pixels within kRimTolerance of a rim, and that the fans lit something.
    template <typename Draw>
    static void expectSamePixels(zelframe::GLESDebugDraw& drawer, const engine::Mat4& modelView,
                                 const b2Vec2* centres, int count, float radius, Draw draw) {
        uint64_t fanCalls = 0, quadCalls = 0;
        const std::vector<unsigned char> fans =
            frameOf(drawer, Drawing::kFanEach, modelView, draw, &fanCalls);
        const std::vector<unsigned char> quads =
            frameOf(drawer, Drawing::kDiscQuads, modelView, draw, &quadCalls);
        EXPECT_EQ(fanCalls - quadCalls, static_cast<uint64_t>(count - 1));
        size_t lit = 0;
        for (size_t i = 0; i < fans.size(); i += 4) {
            lit += fans[i + 2] != 0 ? 1u : 0u;
        }
        EXPECT_GT(lit, 1000u);
        const engine::Mat4 mvp =
            engine::MatrixStack::getInstance().top(engine::MatrixKind::Projection) * modelView;
        const std::vector<zeltest::PixelDifference> differ = zeltest::differences(
            fans, quads, kWidth, kHeight, centres, count, radius, drawer.drawRatio, mvp);
        double farthest = 0.0;
        for (const zeltest::PixelDifference& d : differ) {
            farthest = std::max(farthest, d.rimDistance);
        }
        std::ostringstream where;
        for (size_t i = 0; i < std::min<size_t>(differ.size(), 5); ++i) {
            where << " (" << differ[i].x << "," << differ[i].y << ": " << differ[i].rimDistance
                  << ")";
        }
        EXPECT_LE(farthest, kRimTolerance)
            << differ.size() << " of " << lit << " lit pixels differ, e.g." << where.str();
        RecordProperty("differing_pixels", static_cast<int>(differ.size()));
    }
};

TEST_F(ParticleDiscTest, ThePouringSceneAtTheLimitLooksTheSameEitherWay) {
    std::srand(1);
    Faucet faucet;
    for (int x : {-50, 0, 50}) {
        faucet.AddFaucet(20, 60, x, 100, 2000);
    }
    for (int i = 0; i < 3; ++i) {
        faucet.GetEmitter(i)->stepLock = true;
    }
    particles::ParticleSystem* system = faucet.GetParticleSystem();
    for (int frame = 0; frame < 600 && system->GetParticleCount() < kLimit; ++frame) {
        faucet.LiquidCenter::Step(&zelframe::settings, false);
        zeltest::FaucetPeer::stepFaucets(faucet, 1.0f / 30.0f);
    }
    ASSERT_EQ(system->GetParticleCount(), kLimit);
    zelframe::GLESDebugDraw& drawer = faucet.GetDrawer();
    drawer.drawRatio = 1.0f / faucet.GetDefaultViewZoom();
    // The scene spans about x -0.7 .. 0.7 m and y -2 .. 1.3 m: centred, eight pixels a unit.
    const engine::Mat4 modelView =
        engine::Mat4::translation(240.0f, 200.0f) * engine::Mat4::scaling(8.0f, 8.0f);
    expectSamePixels(drawer, modelView, system->GetPositionBuffer(), kLimit, system->GetRadius(),
                     [&] { faucet.DrawDebugData(); });
}

TEST_F(ParticleDiscTest, ScatteredParticlesLookTheSameUnderEveryTransform) {
    // 2,000 centres over about 4 x 3 m around the origin, from a fixed generator.
    std::vector<b2Vec2> centres(kLimit);
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (b2Vec2& c : centres) {
        c.Set(next() * 4.0f - 2.0f, next() * 3.0f - 1.5f);
    }
    const float radius = 0.035f;
    const engine::Mat4 centre = engine::Mat4::translation(240.0f, 160.0f);
    struct Case {
        const char* name;
        engine::Mat4 modelView;
    };
    const Case cases[] = {
        {"eight pixels a unit", centre * engine::Mat4::scaling(8.0f, 8.0f)},
        {"stretched", centre * engine::Mat4::scaling(11.0f, 6.5f)},
        {"turned", centre * engine::Mat4::rotationZ(0.3f) * engine::Mat4::scaling(9.0f, 9.0f)},
        {"under a pixel across", centre * engine::Mat4::scaling(1.5f, 1.5f)},
        {"large", centre * engine::Mat4::scaling(40.0f, 40.0f)},
    };
    zelframe::GLESDebugDraw drawer(10.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSamePixels(drawer, c.modelView, centres.data(), kLimit, radius,
                         [&] { drawer.DrawParticles(centres.data(), radius, nullptr, kLimit); });
    }
}

}  // namespace
