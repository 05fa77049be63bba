// The liquid node: its scene operations by index, stepping only while drawn, and the pixels
// of a pouring faucet on the headless view.
#include <GLES2/gl2.h>

#include <cmath>
#include <set>
#include <vector>

#include "DiscPixels.h"
#include "LiquidFixture.h"
#include "engine/core/Log.h"
#include "engine/gl/MatrixStack.h"
#include "engine/gl/Renderer.h"
#include "engine/scene/Scene.h"
#include "liquidfun/GLESDebugDraw.h"
#include "liquidfun/LiquidParticle.h"

namespace {

using zelframe::LiquidParticle;
using zeltest::FaucetPeer;
using zeltest::LiquidFixture;

// Fixture for tests that drive a liquid node through the real main loop. showNode puts a node with
// closed faucets into a running scene, a test opens them by index, frames lets time pass, and
// particles or a read-back frame shows the outcome. The water advances only as part of drawing, so
// a test must run frames before it expects particles.
class LiquidParticleTest : public LiquidFixture {
protected:
    // A running scene holding a fresh node with one faucet per rate, centred in the view.
    LiquidParticle* showNode(std::initializer_list<int> rates) {
        engine::Scene* scene = engine::Scene::create();
        LiquidParticle* node = LiquidParticle::create();
        EXPECT_NE(node, nullptr);
        int i = 0;
        for (int rate : rates) {
            // Positions are in hundredths of a metre: two rates give faucets at x -75 and 75,
            // which is 1.5 m apart, so water from one does not reach the drain of the other. A
            // single faucet stands at -75.
            node->createFaucet(20, 60, -75 + 150 * i++, 100, rate);  // drains far apart
        }
        // Ten node units per metre; the scene spans about y -2 m .. 1.3 m.
        node->setScale(4.0f);
        node->setPosition(kWidth / 2.0f, kHeight * 0.8f);
        scene->addChild(node);
        engine::SceneRunner::getInstance().runWithScene(scene);
        node->release();  // create()'s extra reference: the scene keeps the node
        // The pointer is borrowed. It stays good while the running scene holds the node, so
        // callers must not release it.
        return node;
    }
    // One turn of the main loop counts as a thirtieth of a second here, so 90 turns are three
    // seconds.
    static void frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine::MainLoop::getInstance().mainLoop();
        }
    }
    // Whether a pixel of `rgb` lies within one pixel of (x, y) (y up from the bottom).
    static bool colourNear(const std::vector<unsigned char>& rgba, float x, float y,
                           const int rgb[3]) {
        // Floor comes before the cast because a cast alone rounds towards zero: -0.4 would become
        // column 0 instead of -1.
        const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
        for (int py = cy - 1; py <= cy + 1; ++py) {
            for (int px = cx - 1; px <= cx + 1; ++px) {
                if (px < 0 || py < 0 || px >= kWidth || py >= kHeight) {
                    continue;
                }
                // Four bytes a pixel, rows from the bottom up. The range check above has already
                // ruled out negative values, which would wrap in these casts.
                const size_t i = (static_cast<size_t>(py) * kWidth + static_cast<size_t>(px)) * 4;
                if (std::abs(rgba[i] - rgb[0]) <= 1 && std::abs(rgba[i + 1] - rgb[1]) <= 1 &&
                    std::abs(rgba[i + 2] - rgb[2]) <= 1) {
                    return true;
                }
            }
        }
        return false;
    }
    // Counts the water of the whole world, not of one faucet: all faucets of a node share its
    // particle system.
    static int32_t particles(LiquidParticle* node) {
        return node->getWorld()->GetParticleSystem()->GetParticleCount();
    }
};

TEST_F(LiquidParticleTest, CreateBuildsTheFaucetSceneAndHoldsAnExtraReference) {
    LiquidParticle* node = LiquidParticle::create();
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->getFaucet(), nullptr);
    EXPECT_EQ(node->getReferenceCount(), 2u);  // one for the pool, one beyond it
    // Ten node units per metre; the outline test relies on the same ratio to turn metres into
    // pixels.
    EXPECT_FLOAT_EQ(node->getWorld()->GetDrawer().drawRatio, 10.0f);
    engine::AutoreleasePool::current().clear();
    // Clearing the pool takes only the pool's reference. The one left belongs to the caller, who
    // has to release it.
    EXPECT_EQ(node->getReferenceCount(), 1u);
    node->release();
}

TEST_F(LiquidParticleTest, OnlyEntryZeroExists) {
    LiquidParticle* node = LiquidParticle::create();
    zelframe::LiquidCenter* scene = node->getWorld();
    // A refused id must leave the world already built in place, hence the pointer comparison after
    // each try.
    for (int id : {1, -1, 7}) {
        EXPECT_FALSE(node->initWithEntryID(id)) << id;
        EXPECT_EQ(node->getWorld(), scene);
    }
    EXPECT_TRUE(node->initWithEntryID(0));
    EXPECT_NE(node->getFaucet(), nullptr);
    node->release();
}

TEST_F(LiquidParticleTest, IndicesAreOneBasedAndOutOfRangeOnesAreIgnoredOrReadZero) {
    LiquidParticle* node = showNode({240, 240});
    // With two faucets the valid indices are 1 and 2, so 0 and 3 are the nearest misses on either
    // side.
    for (int index : {0, -1, 3, 100}) {
        node->setStepLockForIndex(index, true);
    }
    frames(5);
    // Had any of the bad indices opened a faucet, five frames would have produced particles.
    EXPECT_EQ(particles(node), 0);
    node->setStepLockForIndex(2, true);
    // Index 2 reaches emitter 1 and leaves emitter 0 alone. Despite its name, a true stepLock is
    // what lets a faucet pour.
    EXPECT_FALSE(node->getFaucet()->GetEmitter(0)->stepLock);
    EXPECT_TRUE(node->getFaucet()->GetEmitter(1)->stepLock);
    EXPECT_EQ(node->getParticleCntsByIndex(2), 0);
    // Long enough for water to fall from the pipe to the drain, so that the drain count becomes
    // positive.
    frames(90);
    EXPECT_GT(particles(node), 0);
    const int drained = node->getParticleCntsByIndex(2);
    EXPECT_GT(drained, 0);
    EXPECT_EQ(drained % 2, 0);
    EXPECT_EQ(drained, FaucetPeer::drainCounts(*node->getFaucet())[1]);
    EXPECT_EQ(node->getParticleCntsByIndex(1), 0);
    for (int index : {0, -1, 3, 100}) {
        EXPECT_EQ(node->getParticleCntsByIndex(index), 0) << index;
    }
    // A faucet added after the last step reads 0 until the next one.
    node->createFaucet(20, 60, 100, 100, 240);
    // Index 3 names a real faucet now, yet it reads the same 0 as it did in the loop above, when
    // it was out of range.
    EXPECT_EQ(node->getParticleCntsByIndex(3), 0);
}

TEST_F(LiquidParticleTest, NothingMovesOrEmitsWhileTheNodeIsNotDrawn) {
    LiquidParticle* node = showNode({240});
    node->setStepLockForIndex(1, true);
    frames(3);
    const int32_t before = particles(node);
    ASSERT_GT(before, 0);
    // Copied by value, so the later comparison is against the old position and not against the
    // live buffer.
    const b2Vec2 first = node->getWorld()->GetParticleSystem()->GetPositionBuffer()[0];
    node->setVisible(false);
    frames(90);  // three seconds hidden
    EXPECT_EQ(particles(node), before);
    // The count alone would miss particles that move without new ones being made, so a position is
    // compared too.
    EXPECT_EQ(node->getWorld()->GetParticleSystem()->GetPositionBuffer()[0], first);
    node->setVisible(true);
    frames(1);  // emission resumes with one frame's delta, not the hidden time
    // The upper bound catches a burst that makes up for the hidden time, the lower bound a faucet
    // that never resumes.
    EXPECT_LE(particles(node), before + 4);
    EXPECT_GT(particles(node), before);
}

TEST_F(LiquidParticleTest, APouringFaucetShowsWaterColourAndNoWall) {
    // On black, every pixel that is neither background nor water stands out, such as one from a
    // wall.
    engine::SceneRunner::getInstance().setClearColor({0.0f, 0.0f, 0.0f, 1.0f});
    LiquidParticle* node = showNode({240});
    node->setStepLockForIndex(1, true);
    frames(45);
    ASSERT_GT(particles(node), 50);
    // The last frame again, kept on the surface for reading.
    engine::SceneRunner::getInstance().drawFrame();
    const std::vector<unsigned char> rgba = zeltest::readFrame(kWidth, kHeight);
    // The colour as bytes: 0.2706 * 255 rounds to 69, 0.4941 * 255 to 126 and 0.6588 * 255 to 168.
    const int water[3] = {static_cast<int>(std::lround(0.2706 * 255)),
                          static_cast<int>(std::lround(0.4941 * 255)),
                          static_cast<int>(std::lround(0.6588 * 255))};
    int waterPixels = 0;
    std::set<std::vector<int>> others;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const std::vector<int> pixel{rgba[i], rgba[i + 1], rgba[i + 2]};
        if (std::abs(pixel[0] - water[0]) <= 1 && std::abs(pixel[1] - water[1]) <= 1 &&
            std::abs(pixel[2] - water[2]) <= 1) {
            ++waterPixels;
        } else if (pixel != std::vector<int>{0, 0, 0}) {
            others.insert(pixel);
        }
    }
    EXPECT_GT(waterPixels, 50);
    // The streamed text is evaluated only when the expectation fails, so begin() is never read
    // from an empty set.
    EXPECT_TRUE(others.empty()) << others.size() << " other colours, e.g. " << (*others.begin())[0]
                                << "," << (*others.begin())[1] << "," << (*others.begin())[2];
}

TEST_F(LiquidParticleTest, EveryParticleDrawingGivesTheSamePixelsAndCountsWhatItIssues) {
    LiquidParticle* node = showNode({240});
    node->setStepLockForIndex(1, true);
    frames(30);
    // Hidden nodes do not step, so all three cases draw the very same particles and the count
    // taken next stays right.
    node->setVisible(false);  // freeze the scene; draw it by hand below
    const int32_t count = particles(node);
    ASSERT_GT(count, 20);
    const auto n = static_cast<uint64_t>(count);
    constexpr uint64_t kWalls = 3;  // two calls and 4 + 4 vertices each, all transparent
    using Drawing = zelframe::GLESDebugDraw::ParticleDrawing;
    struct Case {
        const char* name;
        Drawing drawing;
        uint64_t batches, vertices;
    };
    // With 100 particles the walls take 6 calls and 24 vertices. One fan each then gives 106 calls
    // and 1624 vertices, the batched fans 7 calls and the same 1624, and the quads 7 calls and
    // 424. The fan case must stay first, because its frame is the reference for the other two.
    const Case cases[] = {
        {"one fan each", Drawing::kFanEach, 2 * kWalls + n, 8 * kWalls + 16 * n},
        {"fans in one call", Drawing::kFanBatch, 2 * kWalls + 1, 8 * kWalls + 16 * n},
        {"disc quads", Drawing::kDiscQuads, 2 * kWalls + 1, 8 * kWalls + 4 * n},
    };
    zelframe::GLESDebugDraw& drawer = node->getWorld()->GetDrawer();
    engine::MatrixStack& stack = engine::MatrixStack::getInstance();
    std::vector<unsigned char> fans;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawer.setParticleDrawing(c.drawing);
        engine::SceneRunner::getInstance().drawFrame();  // clears; the hidden node draws nothing
        engine::Renderer& renderer = engine::Renderer::getInstance();
        // The counts checked below are exact for one drawing, so counting has to start afresh
        // after drawFrame.
        renderer.beginFrame();
        stack.push(engine::MatrixKind::ModelView);
        // Stands in for what the scene does when it visits a visible node: the drawing code takes
        // its transform from the top of this stack.
        stack.load(engine::MatrixKind::ModelView, node->getNodeToWorldTransform());
        node->getWorld()->DrawDebugData();
        // Must be computed before the pop, after which the top is no longer the node's transform.
        const engine::Mat4 mvp =
            stack.top(engine::MatrixKind::Projection) * stack.top(engine::MatrixKind::ModelView);
        stack.pop(engine::MatrixKind::ModelView);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(renderer.getDrawnBatches(), c.batches);
        EXPECT_EQ(renderer.getDrawnVertices(), c.vertices);
        const std::vector<unsigned char> frame = zeltest::readFrame(kWidth, kHeight);
        if (c.drawing == Drawing::kFanEach) {
            fans = frame;
        } else if (c.drawing == Drawing::kFanBatch) {
            // Both fan drawings send the same triangles, so not a single byte may differ; only the
            // quads get a tolerance.
            EXPECT_TRUE(frame == fans) << "the fans in one call changed pixels";
        } else {
            particles::ParticleSystem* system = node->getWorld()->GetParticleSystem();
            // Only pixels whose centres touch a rim may differ (see ParticleDiscTest).
            for (const zeltest::PixelDifference& d :
                 zeltest::differences(fans, frame, kWidth, kHeight, system->GetPositionBuffer(),
                                      count, system->GetRadius(), drawer.drawRatio, mvp)) {
                EXPECT_LE(d.rimDistance, 1.0 / 128.0) << "at " << d.x << "," << d.y;
            }
        }
    }
}

TEST_F(LiquidParticleTest, TheOutlineShowsPipeSpawnLineDrainAndKillFieldWhereTheyAct) {
    engine::SceneRunner::getInstance().setClearColor({0.0f, 0.0f, 0.0f, 1.0f});
    LiquidParticle* node = showNode({240});  // a 20 x 60 pipe at (-75, 100)
    // Replaces showNode's scale. One metre is now 3 * 10 = 30 pixels, so the kill field's top at
    // -1.9 m lands 57 pixels below the node's origin, at y 15.
    node->setScale(3.0f);                    // all of y -2.1 .. 1.3 m in the view
    node->setPosition(kWidth / 2.0f, 72.0f);
    EXPECT_FALSE(node->isOutlineVisible());
    node->setOutlineVisible(true);
    EXPECT_TRUE(node->isOutlineVisible());
    // The faucet is never opened in this test, so no water can cover the outline.
    frames(1);
    engine::SceneRunner::getInstance().drawFrame();
    const std::vector<unsigned char> rgba = zeltest::readFrame(kWidth, kHeight);
    const engine::Mat4 toView = node->getNodeToWorldTransform();
    // World metres to view pixels: ten node units a metre, then the node's transform.
    auto at = [&toView](float x, float y) { return toView.transformPoint({10 * x, 10 * y}); };
    const int pipe[3] = {255, 217, 51}, spawn[3] = {255, 255, 255};
    const int drain[3] = {77, 255, 102}, kill[3] = {255, 77, 77};
    const float d = 0.07f;
    struct Case {
        const char* part;
        float x, y;  // a point on the outline, metres
        const int* rgb;
    };
    // Worked out for the pipe at (-0.75, 1.0), 0.2 m wide and 0.6 m high: the left wall's outer
    // side is at -0.75 - 0.1 - 0.035 - 0.07 = -0.955, the cap at 1.0 + 0.3 = 1.3, and the spawn
    // line at about 1.257.
    const Case cases[] = {
        {"left wall, outer side", -0.75f - 0.1f - d / 2 - d, 1.0f, pipe},
        {"right wall, outer side", -0.75f + 0.1f + d / 2 + d, 1.0f, pipe},
        {"cap, top", -0.75f, 1.3f, pipe},
        {"spawn line", -0.75f - d, 1.0f + 0.3f * 6 / 7, spawn},
        {"drain, top", -0.75f - d, -1.5f, drain},
        {"drain, left side", -0.75f - d - 0.1f - d, -1.6f, drain},
        {"kill field, top", 0.0f, -1.9f, kill},
        {"kill field, top, near the view's edge", -2.5f, -1.9f, kill},
    };
    for (const Case& c : cases) {
        const engine::Vec2 p = at(c.x, c.y);
        EXPECT_TRUE(colourNear(rgba, p.x, p.y, c.rgb)) << c.part << " at " << p.x << "," << p.y;
    }
    node->setOutlineVisible(false);
    frames(1);
    engine::SceneRunner::getInstance().drawFrame();
    const std::vector<unsigned char> plain = zeltest::readFrame(kWidth, kHeight);
    // The same points must lose their colours, which shows that the outline and nothing else put
    // them there.
    for (const Case& c : cases) {
        const engine::Vec2 p = at(c.x, c.y);
        EXPECT_FALSE(colourNear(plain, p.x, p.y, c.rgb)) << c.part << " after switching off";
    }
}

TEST_F(LiquidParticleTest, AGlErrorIsLoggedWithThePrimitiveAndDrawingGoesOn) {
    LiquidParticle* node = showNode({240});
    node->setStepLockForIndex(1, true);
    frames(10);
    std::vector<std::string> lines;
    engine::setLogSink([&lines](const std::string& line) { lines.push_back(line); });
    // OpenGL keeps the error flag until glGetError reads it, so the first check made while drawing
    // finds it, and later checks find nothing. That is why exactly one line is expected.
    glEnable(0xFFFF);  // GL_INVALID_ENUM, pending when the node draws
    frames(1);
    // The sink refers to the local vector, so it is removed before an assertion can leave the
    // test.
    engine::setLogSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("OpenGL error 0x0500 in ", 0), 0u) << lines[0];
    // The error is put down to the first primitive that checks, here a wall's polygon, although
    // the bad call came before any drawing.
    EXPECT_NE(lines[0].find("GLESDebugDraw.cpp DrawSolidPolygon "), std::string::npos) << lines[0];
    // Everything was still drawn: two calls per wall, one for the water.
    EXPECT_EQ(engine::Renderer::getInstance().getDrawnBatches(), 7u);
}

}  // namespace
