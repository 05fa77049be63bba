// The world that carries particle systems beside Box2D's bodies.
#include "particles/ParticleWorld.h"

#include <algorithm>

namespace particles {

ParticleWorld::ParticleWorld(const b2Vec2& gravity) : b2World(gravity) {}

ParticleWorld::~ParticleWorld() = default;

ParticleSystem* ParticleWorld::CreateParticleSystem(const ParticleSystemDef& def) {
    systems_.emplace_back(new ParticleSystem(this, def));
    return systems_.back().get();
}

void ParticleWorld::DestroyParticleSystem(ParticleSystem* system) {
    auto found = std::find_if(systems_.begin(), systems_.end(),
                              [system](const auto& owned) { return owned.get() == system; });
    if (found != systems_.end()) {
        systems_.erase(found);
    }
}

void ParticleWorld::Step(float timeStep, int32 velocityIterations, int32 positionIterations,
                         int32 particleIterations) {
    b2World::Step(timeStep, velocityIterations, positionIterations);
    for (const auto& system : systems_) {
        system->Solve(timeStep, particleIterations);
    }
}

void ParticleWorld::SetDebugDraw(ParticleDraw* draw) {
    draw_ = draw;
    b2World::SetDebugDraw(draw);
}

void ParticleWorld::DrawDebugData() {
    if (draw_ == nullptr) {
        return;
    }
    DebugDraw();
    if ((draw_->GetFlags() & ParticleDraw::e_particleBit) == 0) {
        return;
    }
    for (const auto& system : systems_) {
        if (system->GetParticleCount() > 0) {
            draw_->DrawParticles(system->GetPositionBuffer(), system->GetRadius(),
                                 system->GetColorBuffer(), system->GetParticleCount());
        }
    }
}

}  // namespace particles
