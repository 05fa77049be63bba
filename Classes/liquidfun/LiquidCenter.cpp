// The generic particle-physics scene: world, particle system, drawer and the step.
#include "liquidfun/LiquidCenter.h"

namespace zelframe {

// Sets up a particle world with its listeners and drawer, then advances and draws it in two
// separate calls. Step copies the settings into draw flags and world switches before it runs the
// physics, and DrawDebugData later draws with the flags the last Step left behind. The world is
// handed the addresses of the drawer, the destruction listener and this object. The contact, input
// and outline hooks are empty, so a derived scene overrides just those it needs.
LiquidCenter::LiquidCenter()
    : world(std::make_unique<particles::ParticleWorld>(b2Vec2(0.0f, -10.0f))) {
    particles::ParticleSystemDef def;
    particleSystem = world->CreateParticleSystem(def);
    particleSystem->SetDensity(1.2f);
    particleSystem->SetGravityScale(1.0f);
    world->SetDestructionListener(&destructionListener);
    world->SetContactListener(this);
    world->SetDebugDraw(&debugDraw);
    b2BodyDef bodyDef;
    groundBody = world->CreateBody(&bodyDef);
}

LiquidCenter::~LiquidCenter() = default;

void LiquidCenter::BeginContact(b2Contact*) {}
void LiquidCenter::EndContact(b2Contact*) {}
void LiquidCenter::PreSolve(b2Contact*, const b2Manifold*) {}
void LiquidCenter::PostSolve(b2Contact*, const b2ContactImpulse*) {}

void LiquidCenter::Step(const Settings* s, bool /*unused*/) {
    // A rate of 0 or less gives a zero time step rather than a division by zero; 60 gives about
    // 0.0167 s.
    const float timeStep = s->hz > 0.0f ? 1.0f / s->hz : 0.0f;
    uint32 flags = 0;
    // The switches are multiplied into flag bits, so they must be 0 or 1: a value of 2 would set
    // the next higher bit instead.
    flags += static_cast<uint32>(s->drawShapes) * b2Draw::e_shapeBit;
    flags += static_cast<uint32>(s->drawParticles) * particles::ParticleDraw::e_particleBit;
    flags += static_cast<uint32>(s->drawJoints) * b2Draw::e_jointBit;
    debugDraw.SetFlags(flags);
    world->SetAllowSleeping(s->enableSleep != 0);
    world->SetWarmStarting(s->enableWarmStarting != 0);
    world->SetContinuousPhysics(s->enableContinuous != 0);
    world->SetSubStepping(s->enableSubStepping != 0);
    particleSystem->SetStrictContactCheck(s->strictContacts != 0);
    // Started after the switches are applied, so the time covers the world step alone.
    b2Timer timer;
    world->Step(timeStep, s->velocityIterations, s->positionIterations, s->particleIterations);
    s->lastStepTime = timer.GetMilliseconds();
}

void LiquidCenter::Keyboard(unsigned char) {}
void LiquidCenter::KeyboardUp(unsigned char) {}
void LiquidCenter::MouseDown(const b2Vec2&) {}
void LiquidCenter::MouseUp(const b2Vec2&) {}
void LiquidCenter::MouseMove(const b2Vec2&) {}
void LiquidCenter::JointDestroyed(b2Joint*) {}
void LiquidCenter::ParticleGroupDestroyed(particles::ParticleGroup*) {}

float LiquidCenter::GetDefaultViewZoom() const {
    return 1.0f;
}

int LiquidCenter::getParticleCntsByIndex(int /*index*/) {
    return 1;
}

void LiquidCenter::DrawDebugData() {
    world->DrawDebugData();
}

void LiquidCenter::DrawOutline() {}

void LiquidCenter::DestructionListener::SayGoodbye(b2Joint*) {}
void LiquidCenter::DestructionListener::SayGoodbye(b2Fixture*) {}

}  // namespace zelframe
