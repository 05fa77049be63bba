// The faucet scene: pipe geometry, emission, drains, the kill field, lifetimes and counters.
#include <cmath>
#include <cstdlib>
#include <memory>

#include "LiquidFixture.h"
#include "liquidfun/LiquidCenterEntries.h"

namespace {

using zelframe::Faucet;
using zelframe::FaucetEmitter;
using zeltest::FaucetPeer;
using zeltest::LiquidFixture;

// Checks the faucet scene by adding faucets with integer tables, stepping them and comparing
// positions, particle counts and drain counters with values worked out by hand. Geometry is given
// in hundredths of a world unit, and many expected offsets are multiples of this diameter, twice
// the 0.035 radius of the particle system. The world step and the faucet step are often run apart:
// the first refreshes what the drains can find and removes particles already marked, the second
// emits, counts and marks. Emitters do nothing until a test sets stepLock, so the other tests see
// only the particles they place.
constexpr float kD = 0.07f;  // particle diameter of the scene

// Each test owns a fresh scene made through the entry table, the way a caller picking the first
// row would get it.
class FaucetTest : public LiquidFixture {
protected:
    void SetUp() override {
        LiquidFixture::SetUp();
        if (IsSkipped()) {
            // A skip in the base SetUp only leaves that function, so this one has to return by
            // itself before it builds a scene that needs the view.
            return;
        }
        // The downcast holds because row 0 of the table creates a Faucet, and the pointer takes
        // over ownership of the result.
        faucet.reset(static_cast<Faucet*>(zelframe::g_LiquidCenterEntries[0].createFcn()));
    }
    void TearDown() override {
        // The scene goes first, because its drawer needs the GL context that the base class is
        // about to take down.
        faucet.reset();
        LiquidFixture::TearDown();
    }

    // A still particle at (x, y), visible to the drains after the next step.
    void place(float x, float y) {
        particles::ParticleDef def;
        def.position.Set(x, y);
        faucet->GetParticleSystem()->CreateParticle(def);
    }
    int32_t particleCount() const { return faucet->GetParticleSystem()->GetParticleCount(); }

    std::unique_ptr<Faucet> faucet;
};

TEST_F(FaucetTest, TheTableHasOneFaucetRowAndTheSceneItsSettings) {
    ASSERT_EQ(zelframe::g_totalEntries, 1);
    EXPECT_STREQ(zelframe::g_LiquidCenterEntries[0].name, "Faucet");
    EXPECT_FLOAT_EQ(faucet->GetDefaultViewZoom(), 0.1f);
    particles::ParticleSystem* system = faucet->GetParticleSystem();
    EXPECT_FLOAT_EQ(system->GetRadius(), 0.035f);
    EXPECT_FLOAT_EQ(system->GetDensity(), 1.2f);
    EXPECT_EQ(system->GetMaxParticleCount(), 2000);
    EXPECT_TRUE(system->GetDestructionByAge());
    EXPECT_EQ(zelframe::settings.particleIterations, 3);
    // Six counters exist, all zero, before any faucet has been added.
    EXPECT_EQ(FaucetPeer::drainCounts(*faucet), std::vector<int32_t>(6, 0));
}

TEST_F(FaucetTest, AddFaucetBuildsWallsCapDrainAndEmitterWhereTheTableSays) {
    struct Case {
        int w, h, x, y;
    };
    // The first row gives cx = -0.5, cy = 1.0, hw = 0.1 and hh = 0.3. Its cap is then centred at y
    // = 1.23 with half-width 0.24, its right wall at x = -0.365, its emitter at (-0.57, 1.257) and
    // its drain at (-0.57, -1.6) with half-width 0.17.
    const Case cases[] = {{20, 60, -50, 100}, {30, 40, 10, 50}};
    int faucets = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.x << "," << c.y);
        faucet->AddFaucet(c.w, c.h, c.x, c.y, 100);
        const float cx = static_cast<float>(c.x) / 100.0f;
        const float cy = static_cast<float>(c.y) / 100.0f;
        const float hw = static_cast<float>(c.w) / 200.0f;
        const float hh = static_cast<float>(c.h) / 200.0f;
        // Fixtures come back newest first: cap, right wall, left wall.
        struct Box {
            b2Vec2 centre, half;
        };
        const Box expected[] = {
            {{cx, cy + hh - kD}, {hw + 2 * kD, kD}},
            {{cx + hw + kD / 2, cy}, {kD, hh}},
            {{cx - hw - kD / 2, cy}, {kD, hh}},
        };
        // All faucets hang their fixtures on one body. As the newest come first, the three read
        // here belong to the faucet just added, and those of earlier faucets follow unread.
        const b2Fixture* fixture = FaucetPeer::faucetBody(*faucet)->GetFixtureList();
        for (const Box& box : expected) {
            ASSERT_NE(fixture, nullptr);
            b2AABB aabb;
            fixture->GetShape()->ComputeAABB(&aabb, b2Transform(b2Vec2_zero, b2Rot(0)), 0);
            // Box2D widens the bounding box of a polygon by this radius on every side, so it is
            // taken off again to get the half-size the shape was built with.
            const float skin = b2_polygonRadius;
            EXPECT_NEAR(aabb.GetCenter().x, box.centre.x, 1e-5f);
            EXPECT_NEAR(aabb.GetCenter().y, box.centre.y, 1e-5f);
            EXPECT_NEAR(aabb.GetExtents().x - skin, box.half.x, 1e-5f);
            EXPECT_NEAR(aabb.GetExtents().y - skin, box.half.y, 1e-5f);
            fixture = fixture->GetNext();
        }
        ++faucets;
        ASSERT_EQ(faucet->GetFaucetCount(), faucets);
        const FaucetEmitter* emitter = faucet->GetEmitter(faucets - 1);
        ASSERT_NE(emitter, nullptr);
        EXPECT_NEAR(emitter->origin.x, cx - kD, 1e-6f);
        EXPECT_NEAR(emitter->origin.y, cy + hh * 6.0f / 7.0f, 1e-6f);
        EXPECT_EQ(emitter->startingVelocity, b2Vec2(1.0f, 1.0f));
        EXPECT_FLOAT_EQ(emitter->speed, 2.0f);
        EXPECT_NEAR(emitter->halfSize.y, kD, 1e-7f);
        EXPECT_EQ(emitter->halfSize.x, 0.0f);
        EXPECT_FALSE(emitter->stepLock);
        EXPECT_EQ(emitter->pendingParticles, 0.0f);
        const b2PolygonShape& drain = FaucetPeer::drainShapes(*faucet).back();
        EXPECT_NEAR(drain.m_centroid.x, cx - kD, 1e-6f);
        EXPECT_NEAR(drain.m_centroid.y, -1.6f, 1e-6f);
        // Vertex 2 is the upper right corner of the box, so its distance from the centroid gives
        // both half-sizes.
        EXPECT_NEAR(drain.m_vertices[2].x - drain.m_centroid.x, hw + kD, 1e-6f);
        EXPECT_NEAR(drain.m_vertices[2].y - drain.m_centroid.y, 0.1f, 1e-6f);
    }
}

TEST_F(FaucetTest, ARateOfZeroOrLessMeans240) {
    const int rates[] = {0, -5, 100, 240, 1};
    const float expected[] = {240.0f, 240.0f, 100.0f, 240.0f, 1.0f};
    for (size_t i = 0; i < std::size(rates); ++i) {
        faucet->AddFaucet(20, 60, 0, 100, rates[i]);
        EXPECT_EQ(faucet->GetEmitter(static_cast<int>(i))->emitRate, expected[i]) << rates[i];
    }
}

TEST_F(FaucetTest, EmissionFollowsFrameTimeAtAbout0Point48TimesTheRatePerSecond) {
    struct Case {
        int rate;
        float dt;
        int frames;
        int least, most;  // particles over the whole run
    };
    // A rate of 100 gives 1.6 particles a frame at 1/30 s and 0.8 at 1/60 s, 96 in 2 s either way.
    // Rounding in the carried fraction can leave the last one still pending, hence the lower bound
    // of 95. A rate of 240 owes 115.2 in 30 frames.
    const Case cases[] = {
        {100, 1.0f / 30.0f, 60, 95, 96},    // 2 s: 48 a second
        {100, 1.0f / 60.0f, 120, 95, 96},   // the same at 60 frames a second
        {240, 1.0f / 30.0f, 30, 114, 115},  // 1 s: 3.84 a frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " at " << 1.0f / c.dt << " fps");
        // A scene of its own for each case keeps earlier particles and pending fractions out of
        // the counts.
        Faucet scene;
        scene.AddFaucet(20, 60, 0, 100, c.rate);
        FaucetEmitter& emitter = *scene.GetEmitter(0);
        emitter.stepLock = true;
        int created = 0;
        for (int i = 0; i < c.frames; ++i) {
            created += emitter.Step(c.dt);
        }
        EXPECT_GE(created, c.least);
        EXPECT_LE(created, c.most);
        // The world is not stepped in this test, so nothing can age or drain away and the system
        // must hold exactly what Step reported.
        EXPECT_EQ(scene.GetParticleSystem()->GetParticleCount(), created);
    }
}

TEST_F(FaucetTest, EmittersStayQuietUntilSwitchedOnAndKeepWhatIsPendingWhenOff) {
    faucet->AddFaucet(20, 60, 0, 100, 240);
    for (int i = 0; i < 10; ++i) {
        frame(*faucet);
    }
    EXPECT_EQ(particleCount(), 0);
    FaucetEmitter& emitter = *faucet->GetEmitter(0);
    emitter.stepLock = true;
    frame(*faucet);  // 3.84 owed: 3 made, 0.84 pending
    EXPECT_EQ(particleCount(), 3);
    EXPECT_NEAR(emitter.pendingParticles, 0.84f, 1e-3f);
    emitter.stepLock = false;
    // Frames while switched off must neither add to the 0.84 nor drop it, and the three particles
    // are still falling, well above the drain.
    for (int i = 0; i < 10; ++i) {
        frame(*faucet);
    }
    EXPECT_NEAR(emitter.pendingParticles, 0.84f, 1e-3f);
    EXPECT_EQ(particleCount(), 3);
}

TEST_F(FaucetTest, EmittedParticlesStartInsideThePipeTopAndLive30To50Seconds) {
    faucet->AddFaucet(20, 60, 0, 100, 2000);
    FaucetEmitter& emitter = *faucet->GetEmitter(0);
    emitter.stepLock = true;
    emitter.Step(1.0f / 30.0f);
    particles::ParticleSystem* system = faucet->GetParticleSystem();
    ASSERT_EQ(system->GetParticleCount(), 32);  // 2000 * 0.016 owed
    float shortest = 100.0f, longest = 0.0f;
    for (int32_t i = 0; i < system->GetParticleCount(); ++i) {
        const b2Vec2 p = system->GetPositionBuffer()[i];
        EXPECT_EQ(p.x, emitter.origin.x);  // the spawn area has no width
        EXPECT_LE(std::fabs(p.y - emitter.origin.y), kD + 1e-6f);
        const float lifetime = system->GetParticleLifetime(i);
        shortest = std::min(shortest, lifetime);
        longest = std::max(longest, lifetime);
    }
    // Lifetimes are stored in whole ticks, so the shortest may read up to one tick of 1/60 s below
    // 30.
    EXPECT_GE(shortest, 30.0f - 1.0f / 60.0f);  // whole ticks
    EXPECT_LT(longest, 50.0f);
    EXPECT_GT(longest - shortest, 5.0f);  // spread, not one value
    // The oldest survivor of an hour-long run is never older than 50 s.
    for (int i = 0; i < 60 * 52; ++i) {
        // Calling the base step by name leaves out emission and the drains, so particles can
        // vanish only through age. At 60 steps a second the loop covers 52 s, past the longest
        // lifetime.
        faucet->LiquidCenter::Step(&zelframe::settings, false);
    }
    EXPECT_EQ(system->GetParticleCount(), 0);
}

TEST_F(FaucetTest, EachParticleADrainRemovesAddsTwoAndTheKillFieldCountsNothing) {
    for (int i = 0; i < 3; ++i) {
        faucet->AddFaucet(20, 60, -50 + 50 * i, 100, 240);
    }
    // Drains: centred at x = -0.57, -0.07, 0.43 (half-width 0.17), y in [-1.7, -1.5].
    place(-0.57f, -1.6f);
    place(-0.50f, -1.55f);
    place(-0.07f, -1.6f);
    place(0.43f, -1.65f);
    place(0.43f, -1.62f);
    place(0.43f, -1.58f);
    place(0.2f, -1.95f);                              // between the drains, in the kill field
    place(3.0f, -2.05f);                              // far off, in the kill field
    place(3.0f, -1.0f);                               // in neither
    EXPECT_EQ(faucet->getParticleCntsByIndex(1), 1);  // the base's answer, unused
    FaucetPeer::stepFaucets(*faucet, 0.0f);  // created this frame: the drains do not see them yet
    EXPECT_EQ(FaucetPeer::drainCounts(*faucet), std::vector<int32_t>(6, 0));
    faucet->GetWorld()->Step(0.0f, 8, 3, 3);  // a step of no time: nothing moves
    FaucetPeer::stepFaucets(*faucet, 0.0f);
    EXPECT_EQ(FaucetPeer::drainCounts(*faucet), (std::vector<int32_t>{4, 2, 6, 0, 0, 0}));
    // The report has an entry for each of the three faucets, while the counter table keeps its six
    // slots.
    EXPECT_EQ(FaucetPeer::reportedCounts(*faucet),
              (std::map<int32_t, int32_t>{{0, 4}, {1, 2}, {2, 6}}));
    // Removal takes effect in the world step. Of nine particles, six drained and two in the kill
    // field go, leaving the one at (3, -1).
    faucet->GetWorld()->Step(0.0f, 8, 3, 3);
    EXPECT_EQ(particleCount(), 1);
    // Another pass must add nothing, since a particle counted twice would show up here.
    FaucetPeer::stepFaucets(*faucet, 0.0f);
    EXPECT_EQ(FaucetPeer::drainCounts(*faucet), (std::vector<int32_t>{4, 2, 6, 0, 0, 0}));
}

TEST_F(FaucetTest, ASeventhFaucetGrowsTheCounterTable) {
    for (int i = 0; i < 8; ++i) {
        // Faucets stand 0.8 apart and a drain is 0.34 wide, so no drains overlap and the particle
        // below can count for index 7 alone.
        faucet->AddFaucet(20, 60, -300 + 80 * i, 100, 240);
    }
    ASSERT_EQ(FaucetPeer::drainCounts(*faucet).size(), 8u);
    const b2Vec2 drain8 = FaucetPeer::drainShapes(*faucet)[7].m_centroid;
    place(drain8.x, drain8.y);
    faucet->GetWorld()->Step(0.0f, 8, 3, 3);
    FaucetPeer::stepFaucets(*faucet, 0.0f);
    EXPECT_EQ(FaucetPeer::drainCounts(*faucet)[7], 2);
    EXPECT_EQ(FaucetPeer::reportedCounts(*faucet).at(7), 2);
    EXPECT_EQ(FaucetPeer::reportedCounts(*faucet).size(), 8u);
}

TEST_F(FaucetTest, PouringWaterReachesTheDrainAndStaysWithinTheParticleLimit) {
    // A rate of 2000 owes 32 particles a frame, 4800 over the 150 frames, so the limit of 2000
    // would be passed if nothing held it.
    faucet->AddFaucet(20, 60, 0, 100, 2000);
    faucet->GetEmitter(0)->stepLock = true;
    for (int i = 0; i < 150; ++i) {
        frame(*faucet);
        // Checked after each frame, so that a brief excess is caught as well as one at the end.
        ASSERT_LE(particleCount(), 2000);
    }
    // At two per particle, a count above 100 means that at least 51 particles fell all the way
    // into the drain.
    EXPECT_GT(FaucetPeer::drainCounts(*faucet)[0], 100);
}

}  // namespace
