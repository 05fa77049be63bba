// The faucet scene: pipes, emitters, drains with counters and the kill field.
#include "liquidfun/Faucet.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/MainLoop.h"

namespace zelframe {

namespace {

// Builds a scene of pipes whose emitters pour particles onto drains that count them. AddFaucet
// appends one entry each to the emitters, drain shapes and drain transforms, so one index names
// the same faucet in all of them. A frame runs the world step first, then StepFaucets, which for
// each faucet emits, drains and reports before it clears the kill field. New particles pass
// through the lifetime randomizer, which all emitters share.
constexpr float kPi = 3.1415927f;
constexpr float kRandRange = 2147483648.0f;  // RAND_MAX + 1 of the C library here
// Emission is tuned per 1/30 s frame: emitRate * 0.016 particles each.
constexpr float kFrameSeconds = 0.03333f;
constexpr float kPerFrameFactor = 0.016f;

float random01() {
    return static_cast<float>(std::rand()) / kRandRange;
}

b2PolygonShape boxShape(float halfWidth, float halfHeight, const b2Vec2& centre) {
    b2PolygonShape shape;
    shape.SetAsBox(halfWidth, halfHeight, centre, 0.0f);
    return shape;
}

}  // namespace

int FaucetEmitter::Step(float dt) {
    // Nothing is added to the debt while the emitter is off, so switching it on does not release a
    // burst for the time it stood idle.
    if (!stepLock) {
        return 0;
    }
    // The fraction left over is carried to the next call. At emitRate 240 and a 1/30 s frame about
    // 3.84 particles are owed: the loop creates three and keeps about 0.84.
    pendingParticles += (dt / kFrameSeconds) * emitRate * kPerFrameFactor;
    int created = 0;
    while (pendingParticles > 1.0f) {
        pendingParticles -= 1.0f;
        const float angle = random01() * 2.0f * kPi;
        const float distance = random01();
        particles::ParticleDef def;
        // The same angle sets both the offset and the direction of the random speed, so with a
        // positive speed that part of the velocity points away from the origin. With halfSize.x at
        // 0 the spawn area shrinks to a vertical line.
        def.position = origin + b2Vec2(distance * std::sin(angle) * halfSize.x,
                                       distance * std::cos(angle) * halfSize.y);
        def.velocity = startingVelocity;
        if (speed != 0.0f) {
            def.velocity += speed * b2Vec2(std::sin(angle), std::cos(angle));
        }
        def.flags = flags;
        def.color = color;
        def.group = group;
        def.lifetime = 0.0f;
        const int index = particleSystem->CreateParticle(def);
        // The debt was already reduced above, so a refused particle is dropped instead of retried,
        // and the loop still ends when the system is full.
        if (index < 0) {
            continue;  // the system refused; nothing to tell
        }
        ++created;
        if (callback != nullptr) {
            callback->ParticleCreated(particleSystem, index);
        }
    }
    return created;
}

void Faucet::ParticleLifetimeRandomizer::ParticleCreated(particles::ParticleSystem* system,
                                                         int index) {
    // A random value of 0.25 with limits of 30 and 50 gives 30 + 0.25 * 20 = 35 seconds.
    system->SetParticleLifetime(index, minLifetime + random01() * (maxLifetime - minLifetime));
}

LiquidCenter* Faucet::Create() {
    return new Faucet();
}

Faucet::Faucet() {
    particleSystem->SetRadius(0.035f);
    particleSystem->SetMaxParticleCount(2000);
    particleSystem->SetDestructionByAge(true);
    drainCounts.assign(kInitialDrainCounters, 0);
    // The default definition gives a static body at the origin without rotation, so fixture
    // coordinates are also world coordinates; DrawOutline relies on this.
    b2BodyDef bodyDef;
    faucetBody = world->CreateBody(&bodyDef);
    // A strip 200 m wide, 0.2 m high and centred below the drains, for particles that miss them.
    killFieldShape = boxShape(100.0f, 0.1f, b2Vec2(0.02f, -2.0f));
    killFieldTransform.SetIdentity();
}

Faucet::~Faucet() = default;

void Faucet::AddFaucet(int w, int h, int x, int y, int rate) {
    const float d = 2.0f * particleSystem->GetRadius();
    const float cx = static_cast<float>(x) / 100.0f;
    const float cy = static_cast<float>(y) / 100.0f;
    // Dividing by 200 converts hundredths to metres and halves in one step: w = 40 gives a
    // half-width of 0.2 m.
    const float halfWidth = static_cast<float>(w) / 200.0f;
    const float halfHeight = static_cast<float>(h) / 200.0f;
    const b2PolygonShape walls[] = {
        boxShape(d, halfHeight, b2Vec2(cx - halfWidth - d / 2.0f, cy)),      // left
        boxShape(d, halfHeight, b2Vec2(cx + halfWidth + d / 2.0f, cy)),      // right
        boxShape(halfWidth + 2.0f * d, d, b2Vec2(cx, cy + halfHeight - d)),  // cap
    };
    // Box2D clones the shape for each fixture, so the local array may go out of scope afterwards.
    for (const b2PolygonShape& wall : walls) {
        faucetBody->CreateFixture(&wall, 0.0f);
    }

    auto emitter = std::make_unique<FaucetEmitter>();
    emitter->particleSystem = particleSystem;
    emitter->callback = &lifetimeRandomizer;
    // Inside the pipe's wall and cap: the particles are pushed out by them, as tuned.
    emitter->origin.Set(cx - d, cy + (halfHeight * 6.0f) / 7.0f);
    emitter->startingVelocity.Set(1.0f, faucetVelocityY);
    emitter->speed = 2.0f;
    emitter->halfSize.Set(0.0f, emitterSpawnFactor * d / 2.0f);
    emitter->emitRate = rate > 0 ? static_cast<float>(rate) : defaultEmitRate;
    emitter->color = {0, 190, 255, 255};
    // The emitters are held by pointer, so one obtained from GetEmitter stays valid when the
    // vector grows.
    emitters.push_back(std::move(emitter));

    drainShapes.push_back(boxShape(halfWidth + d, 0.1f, b2Vec2(cx - d, -1.6f)));
    b2Transform identity;
    identity.SetIdentity();
    drainTransforms.push_back(identity);
    ++faucetCount;
    if (static_cast<size_t>(faucetCount) > drainCounts.size()) {
        drainCounts.push_back(0);
    }
}

FaucetEmitter* Faucet::GetEmitter(int index) {
    if (index < 0 || static_cast<size_t>(index) >= emitters.size()) {
        return nullptr;
    }
    return emitters[static_cast<size_t>(index)].get();
}

void Faucet::Step(const Settings* s, bool unused) {
    const float dt = engine::MainLoop::getInstance().getDeltaTime();
    LiquidCenter::Step(s, unused);
    StepFaucets(dt);
}

void Faucet::StepFaucets(float dt) {
    for (int i = 0; i < faucetCount; ++i) {
        const auto slot = static_cast<size_t>(i);
        FaucetEmitter& emitter = *emitters[slot];
        // Flags and colour are set again before every emission, so values given to the emitter
        // elsewhere do not last past this point.
        emitter.flags = 0;
        emitter.color = {100, 149, 237, 255};
        emitter.Step(dt);
        const int32_t destroyed =
            particleSystem->DestroyParticlesInShape(drainShapes[slot], drainTransforms[slot]);
        drainCounts[slot] += 2 * destroyed;
        reportedCounts[i] = drainCounts[slot];
    }
    // Particles removed here are added to no counter.
    particleSystem->DestroyParticlesInShape(killFieldShape, killFieldTransform);
}

float Faucet::GetDefaultViewZoom() const {
    return 0.1f;
}

void Faucet::DrawOutline() {
    const b2Color pipe(1.0f, 0.85f, 0.2f), spawn(1.0f, 1.0f, 1.0f);
    const b2Color drain(0.3f, 1.0f, 0.4f), kill(1.0f, 0.3f, 0.3f);
    for (const b2Fixture* f = faucetBody->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        if (f->GetType() == b2Shape::e_polygon) {
            const auto* wall = static_cast<const b2PolygonShape*>(f->GetShape());
            debugDraw.DrawPolygon(wall->m_vertices, wall->m_count, pipe);
        }
    }
    for (const std::unique_ptr<FaucetEmitter>& emitter : emitters) {
        debugDraw.DrawSegment(emitter->origin - emitter->halfSize,
                              emitter->origin + emitter->halfSize, spawn);
    }
    for (const b2PolygonShape& box : drainShapes) {
        debugDraw.DrawPolygon(box.m_vertices, box.m_count, drain);
    }
    debugDraw.DrawPolygon(killFieldShape.m_vertices, killFieldShape.m_count, kill);
}

}  // namespace zelframe
