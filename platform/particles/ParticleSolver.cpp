// One step of the water solver: grid, contacts, pressure, damping, collision, integration.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "particles/ParticleSystem.h"
#include "particles/ParticleWorld.h"
#include "particles/ShapeDistance.h"

namespace particles {

namespace {

// Solver constants of plain water.
constexpr float kMinParticleWeight = 1.0f;    // weight at which pressure starts
constexpr float kMaxPressureFactor = 0.25f;   // pressure cap, times the critical pressure
constexpr float kMaxDampingFactor = 0.5f;     // cap of the velocity-dependent damping
constexpr uint32_t kCellBias = 0x80000000u;   // signed cell coordinates as ordered keys
constexpr uint64_t kRowStep = uint64_t{1} << 32;

// Grid cell of a coordinate (already divided by the cell size), rounded down; NaN and far
// values land in the outermost cells.
int32_t cellOf(float v) {
    if (!(v > -1e9f)) {
        v = -1e9f;
    } else if (v > 1e9f) {
        v = 1e9f;
    }
    auto c = static_cast<int32_t>(v);
    return static_cast<float>(c) > v ? c - 1 : c;
}

// Cells ordered row by row (y), then along the row (x).
uint64_t cellKey(int32_t cx, int32_t cy) {
    return (uint64_t{static_cast<uint32_t>(cy) + kCellBias} << 32) |
           (static_cast<uint32_t>(cx) + kCellBias);
}

// Calls visit(index) for every proxy whose cell overlaps `box`.
template <typename Proxies, typename Visit>
void forEachInBox(const Proxies& proxies, float inverseCell, const b2AABB& box, Visit&& visit) {
    const int32_t x0 = cellOf(box.lowerBound.x * inverseCell);
    const int32_t x1 = cellOf(box.upperBound.x * inverseCell);
    const int32_t y0 = cellOf(box.lowerBound.y * inverseCell);
    const int32_t y1 = cellOf(box.upperBound.y * inverseCell);
    auto first = proxies.begin();
    for (int32_t row = y0; row <= y1 && first != proxies.end(); ++row) {
        const uint64_t lo = cellKey(x0, row);
        const uint64_t hi = cellKey(x1, row);
        first = std::lower_bound(first, proxies.end(), lo,
                                 [](const auto& proxy, uint64_t key) { return proxy.key < key; });
        for (auto it = first; it != proxies.end() && it->key <= hi; ++it) {
            visit(it->index);
        }
    }
}

class FixtureCollector : public b2QueryCallback {
public:
    explicit FixtureCollector(std::vector<b2Fixture*>* fixtures) : fixtures_(fixtures) {}
    bool ReportFixture(b2Fixture* fixture) override {
        if (!fixture->IsSensor()) {
            fixtures_->push_back(fixture);
        }
        return true;
    }

private:
    std::vector<b2Fixture*>* fixtures_;
};

}  // namespace

void ParticleSystem::Solve(float dt, int iterations) {
    if (dt > 0.0f) {
        clockTicks_ += static_cast<double>(dt / kLifetimeTickSeconds);
    }
    RemoveDeadParticles();
    if (positions_.empty() || !(dt > 0.0f)) {
        return;
    }
    iterations = std::max(iterations, 1);
    // A sub-step moves a particle at most one diameter (the speed limit).
    CollectFixtures(static_cast<float>(iterations + 1) * diameter_);
    const float subDt = dt / static_cast<float>(iterations);
    const b2Vec2 gravity = def_.gravityScale * world_->GetGravity();
    for (int i = 0; i < iterations; ++i) {
        SolveSubStep(subDt, gravity);
    }
}

void ParticleSystem::RemoveDeadParticles() {
    const int64_t now = CurrentTick();
    const size_t count = positions_.size();
    scratch_.resize(count);
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        if ((state_[i] & kStateMarked) != 0 || expiry_[i] <= now) {
            scratch_[i] = -1;
            continue;
        }
        if (kept != i) {
            positions_[kept] = positions_[i];
            velocities_[kept] = velocities_[i];
            colors_[kept] = colors_[i];
            flags_[kept] = flags_[i];
            expiry_[kept] = expiry_[i];
            serial_[kept] = serial_[i];
        }
        state_[kept] = 0;  // no longer new: queries see it from now on
        scratch_[i] = static_cast<int32_t>(kept);
        ++kept;
    }
    if (kept == count) {
        return;
    }
    positions_.resize(kept);
    velocities_.resize(kept);
    colors_.resize(kept);
    flags_.resize(kept);
    state_.resize(kept);
    expiry_.resize(kept);
    serial_.resize(kept);
    // Survivors keep their grid order, so the next sort has little to do.
    size_t out = 0;
    for (const Proxy& proxy : proxies_) {
        const int32_t moved = scratch_[static_cast<size_t>(proxy.index)];
        if (moved >= 0) {
            proxies_[out++] = {proxy.key, moved};
        }
    }
    proxies_.resize(out);
    ageHeap_.clear();
    ageHeapValid_ = false;
}

void ParticleSystem::CollectFixtures(float reach) {
    b2AABB box;
    box.lowerBound = positions_[0];
    box.upperBound = positions_[0];
    for (const b2Vec2& p : positions_) {
        box.lowerBound = b2Min(box.lowerBound, p);
        box.upperBound = b2Max(box.upperBound, p);
    }
    box.lowerBound -= b2Vec2(reach, reach);
    box.upperBound += b2Vec2(reach, reach);
    fixtures_.clear();
    FixtureCollector collector(&fixtures_);
    world_->QueryAABB(&collector, box);
    // A fixture with several children is reported once per child.
    std::sort(fixtures_.begin(), fixtures_.end());
    fixtures_.erase(std::unique(fixtures_.begin(), fixtures_.end()), fixtures_.end());
}

void ParticleSystem::SortGrid() {
    for (Proxy& proxy : proxies_) {
        const b2Vec2& p = positions_[static_cast<size_t>(proxy.index)];
        proxy.key = cellKey(cellOf(p.x * inverseDiameter_), cellOf(p.y * inverseDiameter_));
    }
    // Most particles keep their place in the order from one sub-step to the next; the few
    // that do not (moved to another cell, new, or in a reused slot) are taken out, sorted on
    // their own and merged back: O(n) plus the sort of the movers.
    const size_t n = proxies_.size();
    if (n < 2) {
        return;
    }
    movers_.clear();
    size_t kept = 0;
    uint64_t last = 0;
    for (size_t i = 0; i < n; ++i) {
        const Proxy proxy = proxies_[i];
        const bool inOrder = (kept == 0 || proxy.key >= last) &&
                             (i + 1 == n || proxy.key <= proxies_[i + 1].key);
        if (inOrder) {
            proxies_[kept++] = proxy;
            last = proxy.key;
        } else {
            movers_.push_back(proxy);
        }
    }
    if (movers_.empty()) {
        return;
    }
    auto byKey = [](const Proxy& a, const Proxy& b) { return a.key < b.key; };
    std::sort(movers_.begin(), movers_.end(), byKey);
    merged_.resize(n);
    std::merge(proxies_.begin(), proxies_.begin() + static_cast<std::ptrdiff_t>(kept),
               movers_.begin(), movers_.end(), merged_.begin(), byKey);
    proxies_.swap(merged_);
}

void ParticleSystem::FindPairContacts() {
    pairs_.clear();
    const float d2Max = diameter_ * diameter_;
    const size_t n = proxies_.size();
    auto test = [&](int32_t a, int32_t b) {
        const b2Vec2 d = positions_[static_cast<size_t>(b)] - positions_[static_cast<size_t>(a)];
        const float d2 = b2Dot(d, d);
        if (d2 >= d2Max) {
            return;
        }
        const float distance = std::sqrt(d2);
        const float inverse = distance > 0.0f ? 1.0f / distance : 0.0f;
        pairs_.push_back({a, b, 1.0f - distance * inverseDiameter_, inverse * d});
    };
    size_t above = 0;  // first proxy that may lie in the row above the current one
    for (size_t i = 0; i < n; ++i) {
        const uint64_t key = proxies_[i].key;
        const int32_t a = proxies_[i].index;
        // The same row: this cell and the next one to the right.
        for (size_t j = i + 1; j < n && proxies_[j].key <= key + 1; ++j) {
            test(a, proxies_[j].index);
        }
        // The row above: the three cells over this one.
        const uint64_t lo = key + kRowStep - 1;
        const uint64_t hi = key + kRowStep + 1;
        while (above < n && proxies_[above].key < lo) {
            ++above;
        }
        for (size_t j = above; j < n && proxies_[j].key <= hi; ++j) {
            test(a, proxies_[j].index);
        }
    }
}

void ParticleSystem::FindFixtureContacts() {
    fixtureContacts_.clear();
    for (b2Fixture* fixture : fixtures_) {
        const b2Shape& shape = *fixture->GetShape();
        b2Body* body = fixture->GetBody();
        const b2Transform& xf = body->GetTransform();
        for (int32 child = 0; child < shape.GetChildCount(); ++child) {
            b2AABB box = fixture->GetAABB(child);
            box.lowerBound -= b2Vec2(diameter_, diameter_);
            box.upperBound += b2Vec2(diameter_, diameter_);
            forEachInBox(proxies_, inverseDiameter_, box, [&](int32_t index) {
                const ShapeDistance sd = ComputeShapeDistance(
                    shape, xf, child, positions_[static_cast<size_t>(index)]);
                if (sd.distance < diameter_) {
                    fixtureContacts_.push_back(
                        {index, 1.0f - sd.distance * inverseDiameter_, -sd.normal, body});
                }
            });
        }
    }
}

void ParticleSystem::SolveSubStep(float dt, const b2Vec2& gravity) {
    SortGrid();
    FindPairContacts();
    FindFixtureContacts();

    const size_t n = positions_.size();
    weights_.assign(n, 0.0f);
    for (const PairContact& c : pairs_) {
        weights_[static_cast<size_t>(c.a)] += c.weight;
        weights_[static_cast<size_t>(c.b)] += c.weight;
    }
    for (const FixtureContact& c : fixtureContacts_) {
        weights_[static_cast<size_t>(c.index)] += c.weight;
    }

    const float criticalVelocity = diameter_ / dt;
    const float criticalPressure = def_.density * criticalVelocity * criticalVelocity;
    const float velocityPerPressure = dt / (def_.density * diameter_);
    const float pressurePerWeight = def_.pressureStrength * criticalPressure;
    const float maxPressure = kMaxPressureFactor * criticalPressure;

    const b2Vec2 dv = dt * gravity;
    for (b2Vec2& v : velocities_) {
        v += dv;
    }

    pressures_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const float h = pressurePerWeight * std::max(0.0f, weights_[i] - kMinParticleWeight);
        pressures_[i] = std::min(h, maxPressure);
    }
    for (const FixtureContact& c : fixtureContacts_) {
        const auto i = static_cast<size_t>(c.index);
        const float h = pressures_[i] + pressurePerWeight * c.weight;
        velocities_[i] -= (velocityPerPressure * c.weight * h) * c.normal;
    }
    for (const PairContact& c : pairs_) {
        const auto a = static_cast<size_t>(c.a);
        const auto b = static_cast<size_t>(c.b);
        const b2Vec2 f = (velocityPerPressure * c.weight * (pressures_[a] + pressures_[b])) * c.normal;
        velocities_[a] -= f;
        velocities_[b] += f;
    }

    const float quadraticDamping = 1.0f / criticalVelocity;
    for (const FixtureContact& c : fixtureContacts_) {
        const auto i = static_cast<size_t>(c.index);
        const b2Vec2 vb = c.body->GetLinearVelocityFromWorldPoint(positions_[i]);
        const float vn = b2Dot(vb - velocities_[i], c.normal);
        if (vn < 0.0f) {
            const float k = std::max(def_.dampingStrength * c.weight,
                                     std::min(-quadraticDamping * vn, kMaxDampingFactor));
            velocities_[i] += (k * vn) * c.normal;
        }
    }
    for (const PairContact& c : pairs_) {
        const auto a = static_cast<size_t>(c.a);
        const auto b = static_cast<size_t>(c.b);
        const float vn = b2Dot(velocities_[b] - velocities_[a], c.normal);
        if (vn < 0.0f) {
            const float k = std::max(def_.dampingStrength * c.weight,
                                     std::min(-quadraticDamping * vn, kMaxDampingFactor));
            // Equal masses: each particle takes half of the change.
            const b2Vec2 f = (0.5f * k * vn) * c.normal;
            velocities_[a] += f;
            velocities_[b] -= f;
        }
    }

    const float maxSpeed2 = criticalVelocity * criticalVelocity;
    for (b2Vec2& v : velocities_) {
        const float v2 = b2Dot(v, v);
        if (v2 > maxSpeed2) {
            v *= criticalVelocity / std::sqrt(v2);
        }
    }

    SolveCollisions(dt);

    for (size_t i = 0; i < n; ++i) {
        positions_[i] += dt * velocities_[i];
    }
}

void ParticleSystem::SolveCollisions(float dt) {
    const float invDt = 1.0f / dt;
    // After the speed limit a particle moves at most one diameter in this sub-step.
    const b2Vec2 reach(diameter_, diameter_);
    for (b2Fixture* fixture : fixtures_) {
        for (int32 child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
            b2AABB box = fixture->GetAABB(child);
            box.lowerBound -= reach;
            box.upperBound += reach;
            forEachInBox(proxies_, inverseDiameter_, box, [&](int32_t index) {
                const auto i = static_cast<size_t>(index);
                b2RayCastInput input;
                input.p1 = positions_[i];
                input.p2 = positions_[i] + dt * velocities_[i];
                input.maxFraction = 1.0f;
                b2RayCastOutput output;
                if (!fixture->RayCast(&output, input, child)) {
                    return;
                }
                const b2Vec2 hit = (1.0f - output.fraction) * input.p1 + output.fraction * input.p2;
                const b2Vec2 placed = hit + b2_linearSlop * output.normal;
                // The velocity that lands the particle there at integration.
                velocities_[i] = invDt * (placed - input.p1);
            });
        }
    }
}

}  // namespace particles
