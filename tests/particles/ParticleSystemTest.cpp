// Particle-system rules: iterations, lifetimes, room-making at the limit, deferred removal,
// drawing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "particles/ParticleWorld.h"

namespace {

using particles::ParticleDef;
using particles::ParticleSystem;
using particles::ParticleSystemDef;
using particles::ParticleWorld;

// Each test builds its own StillWorld, adds particles and compares indices, counts and buffers
// with fixed expectations. With no gravity and no bodies, changes come from the rule under test
// and not from motion. Much depends on when step() is called: lifetimes count down in it, marked
// particles leave in it, and shape queries see a new particle only after it. The drawing test
// swaps the buffer checks for a RecordingDraw that notes what the world passes to it.
constexpr float kStep = 1.0f / 60.0f;

// A world without gravity or bodies, so particles stay where they are put.
struct StillWorld {
    StillWorld() : world(b2Vec2(0.0f, 0.0f)) {
        ParticleSystemDef def;
        def.radius = 0.035f;
        system = world.CreateParticleSystem(def);
    }
    // Returns the new particle's index, or -1 when the system refuses it. The index of a replaced
    // particle is handed out again.
    int32_t add(float x, float y) {
        ParticleDef def;
        def.position.Set(x, y);
        return system->CreateParticle(def);
    }
    void step() { world.Step(kStep, 8, 3, 3); }

    ParticleWorld world;
    ParticleSystem* system;
};

// The centre is built into the vertices, so such a box can be used with the identity transform.
b2PolygonShape box(float halfWidth, float halfHeight, b2Vec2 centre) {
    b2PolygonShape shape;
    shape.SetAsBox(halfWidth, halfHeight, centre, 0.0f);
    return shape;
}

b2Transform identity() {
    b2Transform transform;
    transform.SetIdentity();
    return transform;
}

// Marks the particles strictly inside the 2 x 2 square about the origin.
int32 destroyInCentreSquare(StillWorld& w) {
    // Returns the number of particles marked; they stay in the buffers until the next step.
    return w.system->DestroyParticlesInShape(box(1.0f, 1.0f, b2Vec2(0.0f, 0.0f)), identity());
}

// The figures beside the rows fit sqrt(gravity / (0.01 * radius)) * timeStep, rounded up and then
// held to 1..8. For gravity 10, radius 0.04 and a 1/30 step that is 158.1 / 30 = 5.27, giving 6.
TEST(ParticleIterationsTest, FollowsTheSubStepFormulaWithinOneToEight) {
    struct Case {
        float gravity, radius, timeStep;
        int expected;
    };
    const Case cases[] = {
        {10.0f, 0.04f, 1.0f / 60.0f, 3},    // sqrt(25000) / 60 = 2.64
        {10.0f, 0.035f, 1.0f / 60.0f, 3},   // 2.82
        {10.0f, 0.04f, 1.0f / 30.0f, 6},    // 5.27
        {1000.0f, 0.01f, 1.0f / 60.0f, 8},  // 52.7, capped
        {0.1f, 1.0f, 1.0f / 60.0f, 1},      // 0.05, at least one
        {0.0f, 0.04f, 1.0f / 60.0f, 1},
        {-10.0f, 0.04f, 1.0f / 60.0f, 1},  // NaN from a negative root
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gravity << " " << c.radius << " " << c.timeStep);
        EXPECT_EQ(particles::CalculateParticleIterations(c.gravity, c.radius, c.timeStep),
                  c.expected);
    }
}

TEST(ParticleLifetimeTest, CountsWholeTicksAndRemovesInTheStepTheyRunOut) {
    struct Case {
        float seconds;
        int stepsAlive;  // steps after which the particle still exists; -1: never removed
    };
    const Case cases[] = {
        {2.0f / 60.0f, 1},   // two ticks: gone in the second step
        {2.5f / 60.0f, 1},   // partial ticks are dropped
        {1.0f / 60.0f, 0},   // one tick: gone in the first step
        {0.5f / 60.0f, -1},  // below one tick: infinite
        {0.0f, -1},         {-3.0f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        StillWorld w;
        w.system->SetParticleLifetime(w.add(0.0f, 0.0f), c.seconds);
        // Ten steps run well past the longest finite lifetime, so the rows with -1 show that the
        // particle really stays.
        for (int step = 1; step <= 10; ++step) {
            w.step();
            // For stepsAlive = 1 the particle must be there after step 1 and gone after step 2 and
            // later.
            const bool alive = c.stepsAlive < 0 || step <= c.stepsAlive;
            EXPECT_EQ(w.system->GetParticleCount(), alive ? 1 : 0) << "after step " << step;
        }
    }
}

TEST(ParticleLifetimeTest, OutOfRangeIndicesAreIgnored) {
    StillWorld w;
    w.add(0.0f, 0.0f);
    // With one particle, 1 is the first index past the end, next to a negative one and one far
    // outside.
    for (int32_t index : {-1, 1, 1000}) {
        w.system->SetParticleLifetime(index, 1.0f);
        EXPECT_EQ(w.system->GetParticleLifetime(index), 0.0f);
    }
    // Setting 1.0 through a bad index must not reach the valid particle either.
    EXPECT_EQ(w.system->GetParticleLifetime(0), 0.0f);  // still infinite
}

TEST(ParticleLimitTest, AFullSystemReplacesTheParticleClosestToExpiryElseTheOldest) {
    struct Case {
        const char* name;
        std::vector<float> lifetimes;  // of the particles filling the system; 0 = infinite
        int32_t expectedIndex;
    };
    const Case cases[] = {
        {"closest to expiry", {50.0f, 10.0f, 30.0f}, 1},
        {"finite before infinite", {0.0f, 0.0f, 40.0f}, 2},
        {"all infinite: the oldest", {0.0f, 0.0f, 0.0f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StillWorld w;
        w.system->SetMaxParticleCount(3);
        for (size_t i = 0; i < c.lifetimes.size(); ++i) {
            // Positions 0, 1 and 2 differ from the newcomer's 9, so the position check below
            // proves that the slot was overwritten.
            w.system->SetParticleLifetime(w.add(static_cast<float>(i), 0.0f), c.lifetimes[i]);
        }
        const int32_t index = w.add(9.0f, 9.0f);
        EXPECT_EQ(index, c.expectedIndex);
        EXPECT_EQ(w.system->GetParticleCount(), 3);
        EXPECT_EQ(w.system->GetPositionBuffer()[index].x, 9.0f);
        // The slot's old lifetime must not carry over: in the first row it was 10 seconds.
        EXPECT_EQ(w.system->GetParticleLifetime(index), 0.0f);  // the newcomer's own: infinite
    }
}

TEST(ParticleLimitTest, ReplacementGoesOnInAgeOrderAcrossSteps) {
    StillWorld w;
    w.system->SetMaxParticleCount(4);
    std::vector<int32_t> created;
    for (int i = 0; i < 4; ++i) {
        created.push_back(w.add(static_cast<float>(i), 0.0f));
    }
    // The step comes between filling and replacing to show that the age order survives it.
    w.step();
    // Each newcomer takes the oldest slot; newcomers are younger than everyone before them.
    for (int32_t expected : {0, 1, 2, 3, 0}) {
        // The fifth newcomer gets 0 again, because by then the first newcomer is the oldest
        // particle.
        EXPECT_EQ(w.add(5.0f, 5.0f), expected);
    }
    w.step();
    // Slot 0 has been replaced twice and slot 1 once, so slot 1 now holds the oldest particle, and
    // the step in between must not change that.
    EXPECT_EQ(w.add(5.0f, 5.0f), 1);
    EXPECT_EQ(w.system->GetParticleCount(), 4);
}

TEST(ParticleLimitTest, WithoutDestructionByAgeAFullSystemRefuses) {
    StillWorld w;
    w.system->SetMaxParticleCount(2);
    w.system->SetDestructionByAge(false);
    EXPECT_EQ(w.add(0.0f, 0.0f), 0);
    EXPECT_EQ(w.add(1.0f, 0.0f), 1);
    // A refusal returns -1 and leaves the existing particles alone.
    EXPECT_EQ(w.add(2.0f, 0.0f), -1);
    EXPECT_EQ(w.system->GetParticleCount(), 2);
}

TEST(ParticleCreateTest, ADefinitionWithAGroupIsRefused) {
    StillWorld w;
    ParticleDef def;
    // The address only serves as a non-null group. It points to no ParticleGroup, so
    // CreateParticle has to refuse without reading through it.
    def.group = reinterpret_cast<particles::ParticleGroup*>(&w);
    EXPECT_EQ(w.system->CreateParticle(def), -1);
    EXPECT_EQ(w.system->GetParticleCount(), 0);
}

TEST(ParticleDestroyTest, ShapeQueriesMarkStrictlyInsideAndRemoveAtTheNextStep) {
    StillWorld w;
    w.add(0.0f, 0.0f);
    w.add(0.5f, -0.5f);
    w.add(1.0f, 0.0f);  // on the edge: not strictly inside
    w.add(3.0f, 0.0f);
    // Queries see particles only after a step, so without this one the first query would count 0.
    w.step();

    EXPECT_EQ(destroyInCentreSquare(w), 2);
    EXPECT_EQ(w.system->GetParticleCount(), 4);  // deferred
    // A second query before the step counts the same particles again.
    EXPECT_EQ(destroyInCentreSquare(w), 2);
    w.step();
    EXPECT_EQ(w.system->GetParticleCount(), 2);
    // What is left is the particle on the edge and the one at x = 3, and neither is strictly
    // inside.
    EXPECT_EQ(destroyInCentreSquare(w), 0);
}

TEST(ParticleDestroyTest, NewParticlesAreSeenByQueriesOnlyFromTheNextStep) {
    StillWorld w;
    w.add(0.0f, 0.0f);
    // The query finds nothing and so marks nothing, which is why the particle is still there after
    // the step.
    EXPECT_EQ(destroyInCentreSquare(w), 0);
    w.step();
    EXPECT_EQ(destroyInCentreSquare(w), 1);
}

TEST(ParticleDestroyTest, TransformedAndRoundShapesAreHonoured) {
    StillWorld w;
    w.add(5.0f, 5.0f);
    w.add(5.0f, 6.5f);
    w.add(0.0f, 0.0f);
    w.step();
    const b2PolygonShape drain = box(1.0f, 1.0f, b2Vec2(0.0f, 0.0f));
    const b2Transform moved(b2Vec2(5.0f, 5.0f), b2Rot(0.0f));
    // Moved to (5, 5), the square spans y from 4 to 6: it takes the first particle and misses the
    // one at 6.5.
    EXPECT_EQ(w.system->DestroyParticlesInShape(drain, moved), 1);
    b2CircleShape circle;
    circle.m_p.Set(5.0f, 5.0f);
    circle.m_radius = 2.0f;
    // The distances from the centre are 0 and 1.5, both below the radius of 2, while the origin is
    // about 7.1 away. The first particle was already marked by the square and counts again, as no
    // step came between.
    EXPECT_EQ(w.system->DestroyParticlesInShape(circle, identity()), 2);
}

// Records what the world hands its drawer.
class RecordingDraw : public particles::ParticleDraw {
public:
    void DrawPolygon(const b2Vec2*, int32, const b2Color&) override {}
    void DrawSolidPolygon(const b2Vec2*, int32 count, const b2Color&) override {
        solidPolygons.push_back(count);
    }
    void DrawCircle(const b2Vec2&, float, const b2Color&) override {}
    void DrawSolidCircle(const b2Vec2&, float, const b2Vec2&, const b2Color&) override {}
    void DrawSegment(const b2Vec2&, const b2Vec2&, const b2Color&) override {}
    void DrawTransform(const b2Transform&) override {}
    void DrawPoint(const b2Vec2&, float, const b2Color&) override {}
    void DrawParticles(const b2Vec2* centres, float radius, const particles::ParticleColor*,
                       int32 count) override {
        // Keeps plain values instead of the buffer pointer, and reads the first centre only when
        // there is one.
        particleCalls.push_back({count, radius, count > 0 ? centres[0].x : 0.0f});
    }

    struct Call {
        int32 count;
        float radius;
        float firstX;
    };
    std::vector<int32> solidPolygons;
    std::vector<Call> particleCalls;
};

TEST(ParticleDrawTest, ParticlesAreDrawnOnceBesideTheShapesWhenTheirBitIsSet) {
    struct Case {
        uint32 flags;
        size_t polygons;
        size_t particleCalls;
    };
    const Case cases[] = {
        {b2Draw::e_shapeBit | particles::ParticleDraw::e_particleBit, 1, 1},
        {particles::ParticleDraw::e_particleBit, 0, 1},
        {b2Draw::e_shapeBit, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        StillWorld w;
        b2BodyDef bodyDef;
        // Set at x = 10, clear of the particles, so it adds exactly one solid polygon to the
        // drawing.
        const b2PolygonShape wall = box(0.1f, 1.0f, b2Vec2(10.0f, 0.0f));
        w.world.CreateBody(&bodyDef)->CreateFixture(&wall, 0.0f);
        w.add(1.0f, 0.0f);
        w.add(2.0f, 0.0f);
        RecordingDraw draw;
        draw.SetFlags(c.flags);
        w.world.SetDebugDraw(&draw);
        // No step has run since the particles were added, so drawing must show them without one.
        w.world.DrawDebugData();
        EXPECT_EQ(draw.solidPolygons.size(), c.polygons);
        // An ASSERT, because the checks below index the first call.
        ASSERT_EQ(draw.particleCalls.size(), c.particleCalls);
        if (c.particleCalls == 1) {
            EXPECT_EQ(draw.particleCalls[0].count, 2);
            EXPECT_FLOAT_EQ(draw.particleCalls[0].radius, 0.035f);
            EXPECT_EQ(draw.particleCalls[0].firstX, 1.0f);
        }
    }
}

}  // namespace
