#pragma once

#include <box2d/box2d.h>

#include <memory>
#include <vector>

#include "particles/ParticleDraw.h"
#include "particles/ParticleSystem.h"

namespace particles {

/// A Box2D world that also owns particle systems and steps them after its bodies.
class ParticleWorld : public b2World {
public:
    explicit ParticleWorld(const b2Vec2& gravity);
    ~ParticleWorld();

    ParticleWorld(const ParticleWorld&) = delete;
    ParticleWorld& operator=(const ParticleWorld&) = delete;

    /// A new particle system, owned by the world.
    ParticleSystem* CreateParticleSystem(const ParticleSystemDef& def);
    /// Destroys one of the world's systems (and its particles); others are ignored.
    void DestroyParticleSystem(ParticleSystem* system);
    /// The world's systems in creation order.
    const std::vector<std::unique_ptr<ParticleSystem>>& GetParticleSystems() const {
        return systems;
    }

    using b2World::Step;
    /// Steps the bodies, then every particle system in `particleIterations` sub-steps.
    void Step(float timeStep, int32 velocityIterations, int32 positionIterations,
              int32 particleIterations);

    /// Registers the drawer for DrawDebugData (not owned; null for none).
    void SetDebugDraw(ParticleDraw* debugDraw);
    /// Draws the bodies as b2World::DebugDraw does, then, with the particle bit set, each
    /// particle system through one DrawParticles call.
    void DrawDebugData();

private:
    std::vector<std::unique_ptr<ParticleSystem>> systems;
    ParticleDraw* draw = nullptr;
};

}  // namespace particles
