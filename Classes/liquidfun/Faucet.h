#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "liquidfun/LiquidCenter.h"

namespace zeltest {
class FaucetPeer;
}

namespace zelframe {

/// Told about each particle an emitter creates.
class EmittedParticleCallback {
public:
    virtual ~EmittedParticleCallback() = default;
    /// Called right after particle `index` of `system` was created.
    virtual void ParticleCreated(particles::ParticleSystem* system, int index) = 0;
};

/// One faucet's source of particles (a plain record; the scene owns it).
struct FaucetEmitter {
    particles::ParticleSystem* particleSystem = nullptr;
    EmittedParticleCallback* callback = nullptr;
    b2Vec2 origin{0.0f, 0.0f};
    b2Vec2 startingVelocity{0.0f, 0.0f};
    float speed = 0.0f;
    b2Vec2 halfSize{0.0f, 0.0f};
    float emitRate = 0.0f;
    particles::ParticleColor color;
    float pendingParticles = 0.0f;
    uint32_t flags = 0;
    particles::ParticleGroup* group = nullptr;
    /// The emitter creates particles only while this is true.
    bool stepLock = false;

    /// Creates the particles `dt` seconds of flow owe (emitRate * 0.016 per 1/30 s), drawing
    /// positions and velocities with rand(). Returns how many were created.
    int Step(float dt);
};

/// Water pouring from open vertical pipes onto drains that count what reaches them; the
/// one scene of g_LiquidCenterEntries. Particles live 30 to 50 s at most, 2000 at a time.
class Faucet : public LiquidCenter {
public:
    /// Gives each new particle a lifetime drawn uniformly from [min, max) with rand().
    class ParticleLifetimeRandomizer : public EmittedParticleCallback {
    public:
        ParticleLifetimeRandomizer(float shortest, float longest)
            : minLifetime(shortest), maxLifetime(longest) {}
        void ParticleCreated(particles::ParticleSystem* system, int index) override;

    private:
        float minLifetime;
        float maxLifetime;
    };

    /// A new scene (owned by the caller): the factory of g_LiquidCenterEntries row 0.
    static LiquidCenter* Create();

    Faucet();
    ~Faucet() override;

    /// Adds a pipe of inner width w and height h centred at (x, y), all in hundredths of a
    /// metre, a drain under it at y = -1.6 m and an emitter of `rate` (240 when 0 or
    /// less), switched off. Checks nothing else.
    void AddFaucet(int w, int h, int x, int y, int rate);
    /// One world step, then per faucet: emission for the main loop's frame time, the drain
    /// (2 on its counter per particle removed) and the copy into reportedCounts; then the
    /// kill field.
    void Step(const Settings* settings, bool unused) override;
    /// 0.1: ten node units per metre.
    float GetDefaultViewZoom() const override;
    /// Outlines, through the drawer: each pipe's walls and cap in yellow, the line its
    /// emitter creates particles on in white, each drain in green, the kill field in red.
    void DrawOutline() override;

    /// Faucets added so far.
    int GetFaucetCount() const { return faucetCount; }
    /// Emitter of faucet `index` (0-based), or null when out of range.
    FaucetEmitter* GetEmitter(int index);
    /// The drain counters as copied at the end of the last step, by 0-based faucet index
    /// (keys 0 .. n - 1 after a step with n faucets).
    const std::map<int32_t, int32_t>& GetReportedCounts() const { return reportedCounts; }

private:
    // Tests read the counters and the geometry, and step the faucets with a frame time of
    // their own.
    friend class zeltest::FaucetPeer;

    // Counter slots made at construction; a seventh and later faucet adds its own.
    static constexpr int kInitialDrainCounters = 6;

    // The emission, drain and kill-field part of Step, for `dt` seconds of frame time.
    void StepFaucets(float dt);

    float particleLifetimeMin = 30.0f;
    float particleLifetimeMax = 50.0f;
    ParticleLifetimeRandomizer lifetimeRandomizer{particleLifetimeMin, particleLifetimeMax};
    float defaultEmitRate = 240.0f;
    float faucetVelocityY = 1.0f;
    float emitterSpawnFactor = 2.0f;
    int faucetCount = 0;
    std::vector<int32_t> drainCounts;
    std::map<int32_t, int32_t> reportedCounts;
    std::vector<std::unique_ptr<FaucetEmitter>> emitters;
    std::vector<b2PolygonShape> drainShapes;
    std::vector<b2Transform> drainTransforms;
    b2Body* faucetBody = nullptr;
    b2PolygonShape killFieldShape;
    b2Transform killFieldTransform;
};

}  // namespace zelframe
