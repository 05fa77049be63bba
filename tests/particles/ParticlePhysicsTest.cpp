// Physical sanity of the water solver: settling in a box, contact with walls, push-out.
#include <gtest/gtest.h>

#include <cmath>

#include "particles/ParticleWorld.h"

namespace {

using particles::ParticleDef;
using particles::ParticleSystem;
using particles::ParticleSystemDef;
using particles::ParticleWorld;

// The tests fill a WaterWorld with walls and particles, step it at 60 Hz and then read the
// solver's position and velocity buffers. WaterWorld derives its sub-step count once, for a
// gravity of 10, and the tests that switch gravity off keep that count. Particles are read back by
// index in the order they were added, so a test must add them in the order it checks them. Lengths
// are in metres and speeds in metres per second.
constexpr float kStep = 1.0f / 60.0f;
constexpr float kRadius = 0.035f;

struct WaterWorld {
    WaterWorld() : world(b2Vec2(0.0f, -10.0f)) {
        ParticleSystemDef def;
        def.radius = kRadius;
        def.density = 1.2f;
        system = world.CreateParticleSystem(def);
        iterations = particles::CalculateParticleIterations(10.0f, kRadius, kStep);
        b2BodyDef bodyDef;
        // A default b2BodyDef gives a static body, so the walls hung on it stay put whatever hits
        // them.
        ground = world.CreateBody(&bodyDef);
    }
    void wall(float hx, float hy, b2Vec2 centre) {
        b2PolygonShape shape;
        shape.SetAsBox(hx, hy, centre, 0.0f);
        ground->CreateFixture(&shape, 0.0f);
    }
    void add(float x, float y, b2Vec2 velocity = b2Vec2(0.0f, 0.0f)) {
        ParticleDef def;
        def.position.Set(x, y);
        def.velocity = velocity;
        system->CreateParticle(def);
    }
    void step() { world.Step(kStep, 8, 3, iterations); }
    float maxSpeed() const {
        float best = 0.0f;
        for (int32_t i = 0; i < system->GetParticleCount(); ++i) {
            best = std::max(best, system->GetVelocityBuffer()[i].Length());
        }
        return best;
    }

    ParticleWorld world;
    ParticleSystem* system;
    b2Body* ground;
    int iterations;
};

TEST(ParticlePhysicsTest, AColumnDroppedIntoABoxSettlesInsideWithoutExploding) {
    WaterWorld w;
    // Inner space x in [-0.5, 0.5], y in [0, 2]: floor, two walls and a lid.
    w.wall(0.6f, 0.1f, b2Vec2(0.0f, -0.1f));
    // The centre lies at x = -0.6 with a half width of 0.1, which puts the inner face at -0.5. The
    // side walls reach from y = -0.1 to 2.1 and so overlap floor and lid, leaving no gap at the
    // corners.
    w.wall(0.1f, 1.1f, b2Vec2(-0.6f, 1.0f));
    w.wall(0.1f, 1.1f, b2Vec2(0.6f, 1.0f));
    w.wall(0.6f, 0.1f, b2Vec2(0.0f, 2.1f));
    for (int row = 0; row < 20; ++row) {
        for (int col = 0; col < 6; ++col) {
            // Columns run from x = -0.15 to 0.10 and rows from y = 0.9 to 1.85. The 0.05 spacing
            // is less than the particle diameter of 0.07, so neighbours press on each other from
            // the start.
            w.add(-0.15f + 0.05f * static_cast<float>(col), 0.9f + 0.05f * static_cast<float>(row));
        }
    }
    // One particle diameter per sub-step: with 3 iterations that is 0.07 / (1 / 180) = 12.6 m/s.
    // The factor 1.001 below leaves room for rounding.
    const float speedLimit = 2.0f * kRadius / (kStep / static_cast<float>(w.iterations));
    for (int step = 0; step < 600; ++step) {
        w.step();
        ASSERT_LE(w.maxSpeed(), speedLimit * 1.001f) << "step " << step;
    }
    ASSERT_EQ(w.system->GetParticleCount(), 120);
    float top = -1.0f;
    for (int32_t i = 0; i < w.system->GetParticleCount(); ++i) {
        const b2Vec2 p = w.system->GetPositionBuffer()[i];
        // A NaN coordinate fails these comparisons too, so a solver that blew up is caught here.
        EXPECT_TRUE(p.x > -0.5f && p.x < 0.5f && p.y > 0.0f && p.y < 2.0f)
            << "particle " << i << " at " << p.x << ", " << p.y;
        top = std::max(top, p.y);
    }
    // 120 particles spread over the floor: a few layers, well below where they started.
    EXPECT_LT(top, 0.6f);
    EXPECT_LT(w.maxSpeed(), 0.5f);  // settled
}

TEST(ParticlePhysicsTest, FastParticlesDoNotTunnelThroughAThinWall) {
    WaterWorld w;
    w.world.SetGravity(b2Vec2(0.0f, 0.0f));
    // The wall is only 0.02 thick. At 50 m/s a particle would cover 0.83 in one step, and even at
    // 12.6 m/s it covers 0.07 per sub-step, so checking end positions alone would miss the wall.
    w.wall(0.01f, 1.0f, b2Vec2(0.0f, 0.0f));
    for (int i = 0; i < 10; ++i) {
        w.add(-0.3f, -0.5f + 0.1f * static_cast<float>(i), b2Vec2(50.0f, 0.0f));
    }
    for (int step = 0; step < 60; ++step) {
        w.step();
    }
    for (int32_t i = 0; i < w.system->GetParticleCount(); ++i) {
        // -0.01 is the face the particles fly towards; being beyond it or inside the wall both
        // fail.
        EXPECT_LT(w.system->GetPositionBuffer()[i].x, -0.01f) << "particle " << i;
    }
}

TEST(ParticlePhysicsTest, AParticleInsideASolidFixtureIsPushedOutAlongTheNearestFace) {
    WaterWorld w;
    w.world.SetGravity(b2Vec2(0.0f, 0.0f));
    w.wall(0.5f, 0.1f, b2Vec2(0.0f, 0.0f));  // top face at y = 0.1
    // The particle is 0.03 below the top face, 0.17 above the bottom one and 0.5 from either side,
    // so up is the shortest way out.
    w.add(0.0f, 0.07f);
    for (int step = 0; step < 30; ++step) {
        w.step();
    }
    const b2Vec2 p = w.system->GetPositionBuffer()[0];
    EXPECT_GT(p.y, 0.1f);
    EXPECT_LT(std::fabs(p.x), 0.05f);  // mostly along the normal
}

TEST(ParticlePhysicsTest, ACrowdedRowSpreadsSymmetricallyWhileTwoLightTouchesDoNot) {
    WaterWorld w;
    w.world.SetGravity(b2Vec2(0.0f, 0.0f));
    // Four particles 0.01 m apart weigh well over 1 each; two 0.02 m apart weigh 0.71.
    for (float x : {-0.015f, -0.005f, 0.005f, 0.015f}) {
        // Weight falls off as 1 - distance / 0.07. An outer particle sums 0.86 + 0.71 + 0.57 =
        // 2.14 and an inner one 0.86 + 0.86 + 0.71 = 2.43.
        w.add(x, 0.0f);
    }
    // Far enough from the row that the two groups can't touch; these become indices 4 and 5.
    w.add(5.0f, 0.0f);
    w.add(5.02f, 0.0f);
    for (int step = 0; step < 30; ++step) {
        w.step();
    }
    const b2Vec2* p = w.system->GetPositionBuffer();
    EXPECT_LT(p[0].x, -0.05f);
    EXPECT_GT(p[3].x, 0.05f);
    EXPECT_NEAR(p[0].x, -p[3].x, 1e-4f);
    EXPECT_NEAR(p[1].x, -p[2].x, 1e-4f);
    EXPECT_NEAR(p[0].y, 0.0f, 1e-6f);
    // A weight below 1 gives no pressure, so the pair must stay where it was put.
    EXPECT_FLOAT_EQ(p[4].x, 5.0f);
    EXPECT_FLOAT_EQ(p[5].x, 5.02f);
}

}  // namespace
