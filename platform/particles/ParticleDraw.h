#pragma once

#include <box2d/box2d.h>

#include "particles/ParticleSystem.h"

namespace particles {

/// A Box2D debug drawer that also draws particle systems.
class ParticleDraw : public b2Draw {
public:
    /// Draw flag: particle systems (beside b2Draw's shape, joint, AABB, pair and mass bits).
    static constexpr uint32 e_particleBit = 0x0020;

    /// Draws `count` particles of `radius` centred at `centers`; `colors` may be null.
    /// Called once per particle system by ParticleWorld::DrawDebugData.
    virtual void DrawParticles(const b2Vec2* centers, float radius, const ParticleColor* colors,
                               int32 count) = 0;
};

}  // namespace particles
