// The world that carries particle systems beside Box2D's bodies.
#include "particles/ParticleWorld.h"

#include <algorithm>

namespace particles {

// Runs particle systems beside the bodies of a Box2D world: a step moves the bodies first and then
// solves each system, so the particles work on the world as that step left it. The world owns its
// systems through unique pointers, and the raw pointers it hands out last until the system or the
// world is destroyed. Drawing keeps the same order, bodies before particles.
ParticleWorld::ParticleWorld(const b2Vec2& gravity) : b2World(gravity) {}

ParticleWorld::~ParticleWorld() = default;

ParticleSystem* ParticleWorld::CreateParticleSystem(const ParticleSystemDef& def) {
    // The system's constructor is private and open to this class as a friend; std::make_unique
    // could not call it.
    systems.emplace_back(new ParticleSystem(this, def));
    return systems.back().get();
}

void ParticleWorld::DestroyParticleSystem(ParticleSystem* system) {
    auto found = std::find_if(systems.begin(), systems.end(),
                              [system](const auto& owned) { return owned.get() == system; });
    if (found != systems.end()) {
        systems.erase(found);
    }
}

void ParticleWorld::Step(float timeStep, int32 velocityIterations, int32 positionIterations,
                         int32 particleIterations) {
    b2World::Step(timeStep, velocityIterations, positionIterations);
    for (const auto& system : systems) {
        system->Solve(timeStep, particleIterations);
    }
}

void ParticleWorld::SetDebugDraw(ParticleDraw* debugDraw) {
    draw = debugDraw;
    b2World::SetDebugDraw(debugDraw);
}

void ParticleWorld::DrawDebugData() {
    if (draw == nullptr) {
        return;
    }
    DebugDraw();
    if ((draw->GetFlags() & ParticleDraw::e_particleBit) == 0) {
        return;
    }
    for (const auto& system : systems) {
        if (system->GetParticleCount() > 0) {
            draw->DrawParticles(system->GetPositionBuffer(), system->GetRadius(),
                                system->GetColorBuffer(), system->GetParticleCount());
        }
    }
}

}  // namespace particles
