// Particle creation, lifetimes, room-making at the limit and shape queries.
#include "particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "particles/ShapeDistance.h"

namespace particles {

int CalculateParticleIterations(float gravity, float radius, float timeStep) {
    // Keeps a particle falling under gravity from crossing more than a diameter per sub-step.
    constexpr float kRadiusThreshold = 0.01f;
    constexpr int kMaxIterations = 8;
    const float iterations = std::ceil(std::sqrt(gravity / (kRadiusThreshold * radius)) * timeStep);
    if (!(iterations >= 1.0f)) {  // also catches NaN from bad input
        return 1;
    }
    return iterations >= static_cast<float>(kMaxIterations) ? kMaxIterations
                                                            : static_cast<int>(iterations);
}

ParticleSystem::ParticleSystem(ParticleWorld* owner, const ParticleSystemDef& systemDef)
    : world(owner), settings(systemDef) {
    SetRadius(systemDef.radius > 0.0f ? systemDef.radius : 1.0f);
    SetDensity(systemDef.density);
}

void ParticleSystem::SetDensity(float density) {
    if (density > 0.0f) {
        settings.density = density;
    }
}

void ParticleSystem::SetRadius(float radius) {
    if (!(radius > 0.0f)) {
        return;
    }
    settings.radius = radius;
    diameter = 2.0f * radius;
    inverseDiameter = 1.0f / diameter;
}

void ParticleSystem::SetMaxParticleCount(int32_t count) {
    settings.maxCount = count > 0 ? count : 0;
}

int32_t ParticleSystem::CreateParticle(const ParticleDef& def) {
    if (def.group != nullptr) {
        return -1;
    }
    int32_t index = GetParticleCount();
    if (settings.maxCount > 0 && index >= settings.maxCount) {
        if (!settings.destructionByAge) {
            return -1;
        }
        index = TakeSlotForNewParticle();
        if (index < 0) {
            return -1;
        }
    } else {
        positions.emplace_back();
        velocities.emplace_back();
        colors.emplace_back();
        flags.push_back(0);
        state.push_back(0);
        expiry.push_back(kNever);
        serial.push_back(0);
        proxies.push_back({0, index});
    }
    const auto i = static_cast<size_t>(index);
    positions[i] = def.position;
    velocities[i] = def.velocity;
    colors[i] = def.color;
    flags[i] = def.flags;
    state[i] = kStateNew;
    expiry[i] = kNever;
    serial[i] = nextSerial++;
    if (ageHeapValid) {
        PushAgeEntry(index);
    }
    if (def.lifetime > 0.0f) {
        SetParticleLifetime(index, def.lifetime);
    }
    return index;
}

void ParticleSystem::SetParticleLifetime(int32_t index, float seconds) {
    if (index < 0 || index >= GetParticleCount()) {
        return;
    }
    const float ticks = std::floor(seconds / kLifetimeTickSeconds);
    const auto i = static_cast<size_t>(index);
    expiry[i] = ticks >= 1.0f ? CurrentTick() + static_cast<int64_t>(ticks) : kNever;
    if (ageHeapValid) {
        PushAgeEntry(index);
    }
}

float ParticleSystem::GetParticleLifetime(int32_t index) const {
    if (index < 0 || index >= GetParticleCount()) {
        return 0.0f;
    }
    const int64_t expiresAt = expiry[static_cast<size_t>(index)];
    if (expiresAt == kNever) {
        return 0.0f;
    }
    return static_cast<float>(expiresAt - CurrentTick()) * kLifetimeTickSeconds;
}

void ParticleSystem::DestroyParticle(int32_t index) {
    if (index >= 0 && index < GetParticleCount()) {
        state[static_cast<size_t>(index)] |= kStateMarked;
    }
}

int32_t ParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf) {
    b2AABB box;
    shape.ComputeAABB(&box, xf, 0);
    int32_t marked = 0;
    const size_t count = positions.size();
    for (size_t i = 0; i < count; ++i) {
        const b2Vec2& p = positions[i];
        if (p.x <= box.lowerBound.x || p.x >= box.upperBound.x || p.y <= box.lowerBound.y ||
            p.y >= box.upperBound.y || (state[i] & kStateNew) != 0) {
            continue;
        }
        if (ComputeShapeDistance(shape, xf, 0, p).distance < 0.0f) {
            state[i] |= kStateMarked;
            ++marked;
        }
    }
    return marked;
}

int64_t ParticleSystem::CurrentTick() const {
    // The small bias absorbs the rounding of 1/60 s steps summed as ticks.
    return static_cast<int64_t>(std::floor(clockTicks + 1e-3));
}

// ---- Room-making at the limit ----
//
// A heap of (expiry, serial, index) entries finds the particle to replace in O(log n);
// entries go stale when a particle's lifetime changes or its slot is reused, and are skipped
// when they reach the top. The heap is rebuilt (O(n)) at most once per step, after the step
// has compacted the arrays, and only when the system is full.

// Room-making takes the entry that expires first, then the oldest: the heap's top.
bool ParticleSystem::LaterEntry(const AgeEntry& a, const AgeEntry& b) {
    return a.expiry != b.expiry ? a.expiry > b.expiry : a.serial > b.serial;
}

void ParticleSystem::PushAgeEntry(int32_t index) {
    if (ageHeap.size() >= 4 * positions.size() + 64) {
        RebuildAgeHeap();  // mostly stale entries: start again from the particles
        return;
    }
    const auto i = static_cast<size_t>(index);
    ageHeap.push_back({expiry[i], serial[i], index});
    std::push_heap(ageHeap.begin(), ageHeap.end(), LaterEntry);
}

void ParticleSystem::RebuildAgeHeap() {
    ageHeap.clear();
    const size_t count = positions.size();
    ageHeap.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        ageHeap.push_back({expiry[i], serial[i], static_cast<int32_t>(i)});
    }
    std::make_heap(ageHeap.begin(), ageHeap.end(), LaterEntry);
    ageHeapValid = true;
}

int32_t ParticleSystem::TakeSlotForNewParticle() {
    if (!ageHeapValid) {
        RebuildAgeHeap();
    }
    while (!ageHeap.empty()) {
        const AgeEntry top = ageHeap.front();
        std::pop_heap(ageHeap.begin(), ageHeap.end(), LaterEntry);
        ageHeap.pop_back();
        const auto i = static_cast<size_t>(top.index);
        if (i < serial.size() && serial[i] == top.serial && expiry[i] == top.expiry) {
            return top.index;
        }
    }
    return -1;
}

}  // namespace particles
