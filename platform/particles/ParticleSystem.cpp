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

ParticleSystem::ParticleSystem(ParticleWorld* world, const ParticleSystemDef& def)
    : world_(world), def_(def) {
    SetRadius(def.radius > 0.0f ? def.radius : 1.0f);
    SetDensity(def.density);
}

void ParticleSystem::SetDensity(float density) {
    if (density > 0.0f) {
        def_.density = density;
    }
}

void ParticleSystem::SetRadius(float radius) {
    if (!(radius > 0.0f)) {
        return;
    }
    def_.radius = radius;
    diameter_ = 2.0f * radius;
    inverseDiameter_ = 1.0f / diameter_;
}

void ParticleSystem::SetMaxParticleCount(int32_t count) {
    def_.maxCount = count > 0 ? count : 0;
}

int32_t ParticleSystem::CreateParticle(const ParticleDef& def) {
    if (def.group != nullptr) {
        return -1;
    }
    int32_t index = GetParticleCount();
    if (def_.maxCount > 0 && index >= def_.maxCount) {
        if (!def_.destructionByAge) {
            return -1;
        }
        index = TakeSlotForNewParticle();
        if (index < 0) {
            return -1;
        }
    } else {
        positions_.emplace_back();
        velocities_.emplace_back();
        colors_.emplace_back();
        flags_.push_back(0);
        state_.push_back(0);
        expiry_.push_back(kNever);
        serial_.push_back(0);
        proxies_.push_back({0, index});
    }
    const auto i = static_cast<size_t>(index);
    positions_[i] = def.position;
    velocities_[i] = def.velocity;
    colors_[i] = def.color;
    flags_[i] = def.flags;
    state_[i] = kStateNew;
    expiry_[i] = kNever;
    serial_[i] = nextSerial_++;
    if (ageHeapValid_) {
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
    expiry_[i] = ticks >= 1.0f ? CurrentTick() + static_cast<int64_t>(ticks) : kNever;
    if (ageHeapValid_) {
        PushAgeEntry(index);
    }
}

float ParticleSystem::GetParticleLifetime(int32_t index) const {
    if (index < 0 || index >= GetParticleCount()) {
        return 0.0f;
    }
    const int64_t expiry = expiry_[static_cast<size_t>(index)];
    if (expiry == kNever) {
        return 0.0f;
    }
    return static_cast<float>(expiry - CurrentTick()) * kLifetimeTickSeconds;
}

void ParticleSystem::DestroyParticle(int32_t index) {
    if (index >= 0 && index < GetParticleCount()) {
        state_[static_cast<size_t>(index)] |= kStateMarked;
    }
}

int32_t ParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf) {
    b2AABB box;
    shape.ComputeAABB(&box, xf, 0);
    int32_t marked = 0;
    const size_t count = positions_.size();
    for (size_t i = 0; i < count; ++i) {
        const b2Vec2& p = positions_[i];
        if (p.x <= box.lowerBound.x || p.x >= box.upperBound.x || p.y <= box.lowerBound.y ||
            p.y >= box.upperBound.y || (state_[i] & kStateNew) != 0) {
            continue;
        }
        if (ComputeShapeDistance(shape, xf, 0, p).distance < 0.0f) {
            state_[i] |= kStateMarked;
            ++marked;
        }
    }
    return marked;
}

int64_t ParticleSystem::CurrentTick() const {
    // The small bias absorbs the rounding of 1/60 s steps summed as ticks.
    return static_cast<int64_t>(std::floor(clockTicks_ + 1e-3));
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
    if (ageHeap_.size() >= 4 * positions_.size() + 64) {
        RebuildAgeHeap();  // mostly stale entries: start again from the particles
        return;
    }
    const auto i = static_cast<size_t>(index);
    ageHeap_.push_back({expiry_[i], serial_[i], index});
    std::push_heap(ageHeap_.begin(), ageHeap_.end(), LaterEntry);
}

void ParticleSystem::RebuildAgeHeap() {
    ageHeap_.clear();
    const size_t count = positions_.size();
    ageHeap_.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        ageHeap_.push_back({expiry_[i], serial_[i], static_cast<int32_t>(i)});
    }
    std::make_heap(ageHeap_.begin(), ageHeap_.end(), LaterEntry);
    ageHeapValid_ = true;
}

int32_t ParticleSystem::TakeSlotForNewParticle() {
    if (!ageHeapValid_) {
        RebuildAgeHeap();
    }
    while (!ageHeap_.empty()) {
        const AgeEntry top = ageHeap_.front();
        std::pop_heap(ageHeap_.begin(), ageHeap_.end(), LaterEntry);
        ageHeap_.pop_back();
        const auto i = static_cast<size_t>(top.index);
        if (i < serial_.size() && serial_[i] == top.serial && expiry_[i] == top.expiry) {
            return top.index;
        }
    }
    return -1;
}

}  // namespace particles
