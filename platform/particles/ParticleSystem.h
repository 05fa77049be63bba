#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

namespace particles {

class ParticleWorld;

/// Lifetime granularity: lifetimes and the system's clock count whole ticks of this length.
constexpr float kLifetimeTickSeconds = 1.0f / 60.0f;

/// Sub-steps per world step that keep particles of `radius` from moving more than a diameter
/// per sub-step under `gravity`: clamp(ceil(sqrt(gravity / (0.01 * radius)) * timeStep), 1, 8).
int CalculateParticleIterations(float gravity, float radius, float timeStep);

/// Colour of one particle, one byte per channel.
struct ParticleColor {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
};

/// Particle groups are not supported; a definition naming one is refused.
class ParticleGroup;

/// Everything a new particle starts with.
struct ParticleDef {
    /// Behaviour bits; every particle behaves as plain water (0), other bits are kept only.
    uint32_t flags = 0;
    b2Vec2 position{0.0f, 0.0f};
    b2Vec2 velocity{0.0f, 0.0f};
    ParticleColor color;
    /// Seconds; 0 or less (or below one tick) lives until destroyed.
    float lifetime = 0.0f;
    /// Must stay null.
    ParticleGroup* group = nullptr;
};

/// Settings of a particle system.
struct ParticleSystemDef {
    /// Contact checks against fixtures that reject grazing contacts; stored only: the water
    /// solver does not use it.
    bool strictContactCheck = false;
    /// Mass per unit area, kg/m^2.
    float density = 1.0f;
    /// Multiplies the world's gravity for particles.
    float gravityScale = 1.0f;
    /// Half the particle spacing, metres.
    float radius = 1.0f;
    /// Particles the system holds at most; 0 for no limit.
    int32_t maxCount = 0;
    /// Pressure response to crowding.
    float pressureStrength = 0.05f;
    /// Damping of approaching contacts.
    float dampingStrength = 1.0f;
    /// Whether a full system replaces its particle closest to expiry (else its oldest).
    bool destructionByAge = true;
};

/// A set of water particles in one world, stepped right after the world's bodies
/// (ParticleWorld::Step). Particles are addressed by index; indices stay valid until the next
/// step, which compacts the arrays after removing destroyed and expired particles. Fixtures
/// push particles; particles do not push bodies back. Not thread-safe: the world's thread only.
class ParticleSystem {
public:
    /// Appends a particle and returns its index. It lives for def.lifetime (until destroyed
    /// when none) and is seen by DestroyParticlesInShape only from the next step. When the system
    /// is full and destruction by age is on, the particle closest to expiry (else the oldest) gives
    /// its slot and its index to the new one; with it off, or for a definition with a group, -1.
    int32_t CreateParticle(const ParticleDef& def);
    /// Sets a particle's lifetime from now: whole ticks of 1/60 s; below one tick, or 0 or
    /// less, means infinite. Out-of-range indices are ignored.
    void SetParticleLifetime(int32_t index, float seconds);
    /// Remaining lifetime in seconds, or 0 for an infinite one (and for bad indices).
    float GetParticleLifetime(int32_t index) const;
    /// Marks every particle strictly inside `shape` (placed by `xf`) for removal at the next
    /// step and returns how many it marked; a particle marked twice counts twice.
    int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf);
    /// Marks one particle for removal at the next step.
    void DestroyParticle(int32_t index);

    /// Particles held (including those marked and those created since the last step).
    int32_t GetParticleCount() const { return static_cast<int32_t>(positions.size()); }
    /// Positions, GetParticleCount() of them.
    const b2Vec2* GetPositionBuffer() const { return positions.data(); }
    /// Velocities, GetParticleCount() of them.
    b2Vec2* GetVelocityBuffer() { return velocities.data(); }
    /// Velocities, GetParticleCount() of them.
    const b2Vec2* GetVelocityBuffer() const { return velocities.data(); }
    /// Colours, GetParticleCount() of them.
    const ParticleColor* GetColorBuffer() const { return colors.data(); }
    /// Flags as given at creation, GetParticleCount() of them.
    const uint32_t* GetFlagsBuffer() const { return flags.data(); }

    /// Mass per unit area; values of 0 or less are ignored.
    void SetDensity(float density);
    float GetDensity() const { return settings.density; }
    /// Multiplies the world's gravity for the particles.
    void SetGravityScale(float scale) { settings.gravityScale = scale; }
    float GetGravityScale() const { return settings.gravityScale; }
    /// Sets the radius (and with it the diameter and the grid); values of 0 or less are ignored.
    void SetRadius(float radius);
    float GetRadius() const { return settings.radius; }
    /// Sets the limit (0 or less for none). Particles beyond a lower limit stay until they go.
    void SetMaxParticleCount(int32_t count);
    int32_t GetMaxParticleCount() const { return settings.maxCount; }
    /// Stored only; see ParticleSystemDef::strictContactCheck.
    void SetStrictContactCheck(bool enabled) { settings.strictContactCheck = enabled; }
    bool GetStrictContactCheck() const { return settings.strictContactCheck; }
    /// Whether a full system makes room for new particles (see CreateParticle).
    void SetDestructionByAge(bool enabled) { settings.destructionByAge = enabled; }
    bool GetDestructionByAge() const { return settings.destructionByAge; }

    /// The world the system belongs to.
    ParticleWorld* GetWorld() const { return world; }

private:
    friend class ParticleWorld;

    // One particle in the sorted grid: its cell key and its index.
    struct Proxy {
        uint64_t key;
        int32_t index;
    };
    struct PairContact {
        int32_t a;
        int32_t b;
        float weight;
        b2Vec2 normal;  // from a to b
    };
    struct FixtureContact {
        int32_t index;
        float weight;
        b2Vec2 normal;  // from the particle towards the fixture
        b2Body* body;
    };
    // Candidate for room-making: ordered by expiry tick, then by creation serial.
    struct AgeEntry {
        int64_t expiry;
        uint64_t serial;
        int32_t index;
    };

    static constexpr int64_t kNever = INT64_MAX;  // expiry of an unlimited lifetime
    static constexpr uint8_t kStateNew = 1;       // created since the last step
    static constexpr uint8_t kStateMarked = 2;    // to be removed at the next step

    ParticleSystem(ParticleWorld* owner, const ParticleSystemDef& systemDef);
    int64_t CurrentTick() const;
    static bool LaterEntry(const AgeEntry& a, const AgeEntry& b);

    // One step of dt seconds in `iterations` sub-steps (ParticleSolver.cpp).
    void Solve(float dt, int iterations);
    void RemoveDeadParticles();
    void CollectFixtures(float reach);
    void SortGrid();
    void FindPairContacts();
    void FindFixtureContacts();
    void SolveSubStep(float dt, const b2Vec2& gravity);
    void SolveCollisions(float dt);

    // Room-making at the limit (ParticleSystem.cpp).
    int32_t TakeSlotForNewParticle();
    void PushAgeEntry(int32_t index);
    void RebuildAgeHeap();

    ParticleWorld* world;
    ParticleSystemDef settings;
    float diameter = 2.0f;
    float inverseDiameter = 0.5f;

    std::vector<b2Vec2> positions;
    std::vector<b2Vec2> velocities;
    std::vector<ParticleColor> colors;
    std::vector<uint32_t> flags;
    std::vector<uint8_t> state;    // kState* bits
    std::vector<int64_t> expiry;   // tick at which the particle expires; kNever for none
    std::vector<uint64_t> serial;  // creation order
    std::vector<float> weights;
    std::vector<float> pressures;

    std::vector<Proxy> proxies;
    std::vector<Proxy> movers;  // grid sorting scratch
    std::vector<Proxy> merged;
    std::vector<PairContact> pairs;
    std::vector<FixtureContact> fixtureContacts;
    std::vector<b2Fixture*> fixtures;
    std::vector<int32_t> scratch;

    std::vector<AgeEntry> ageHeap;
    bool ageHeapValid = false;

    double clockTicks = 0.0;
    uint64_t nextSerial = 0;
};

}  // namespace particles
