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
constexpr float kMinParticleWeight = 1.0f;   // weight at which pressure starts
constexpr float kMaxPressureFactor = 0.25f;  // pressure cap, times the critical pressure
constexpr float kMaxDampingFactor = 0.5f;    // cap of the velocity-dependent damping
constexpr uint32_t kCellBias = 0x80000000u;  // signed cell coordinates as ordered keys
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
    explicit FixtureCollector(std::vector<b2Fixture*>* found) : fixtures(found) {}
    bool ReportFixture(b2Fixture* fixture) override {
        if (!fixture->IsSensor()) {
            fixtures->push_back(fixture);
        }
        return true;
    }

private:
    std::vector<b2Fixture*>* fixtures;
};

}  // namespace

void ParticleSystem::Solve(float dt, int iterations) {
    if (dt > 0.0f) {
        clockTicks += static_cast<double>(dt / kLifetimeTickSeconds);
    }
    RemoveDeadParticles();
    if (positions.empty() || !(dt > 0.0f)) {
        return;
    }
    iterations = std::max(iterations, 1);
    // A sub-step moves a particle at most one diameter (the speed limit).
    CollectFixtures(static_cast<float>(iterations + 1) * diameter);
    const float subDt = dt / static_cast<float>(iterations);
    const b2Vec2 gravity = settings.gravityScale * world->GetGravity();
    for (int i = 0; i < iterations; ++i) {
        SolveSubStep(subDt, gravity);
    }
}

void ParticleSystem::RemoveDeadParticles() {
    const int64_t now = CurrentTick();
    const size_t count = positions.size();
    scratch.resize(count);
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        if ((state[i] & kStateMarked) != 0 || expiry[i] <= now) {
            scratch[i] = -1;
            continue;
        }
        if (kept != i) {
            positions[kept] = positions[i];
            velocities[kept] = velocities[i];
            colors[kept] = colors[i];
            flags[kept] = flags[i];
            expiry[kept] = expiry[i];
            serial[kept] = serial[i];
        }
        state[kept] = 0;  // no longer new: queries see it from now on
        scratch[i] = static_cast<int32_t>(kept);
        ++kept;
    }
    if (kept == count) {
        return;
    }
    positions.resize(kept);
    velocities.resize(kept);
    colors.resize(kept);
    flags.resize(kept);
    state.resize(kept);
    expiry.resize(kept);
    serial.resize(kept);
    // Survivors keep their grid order, so the next sort has little to do.
    size_t out = 0;
    for (const Proxy& proxy : proxies) {
        const int32_t moved = scratch[static_cast<size_t>(proxy.index)];
        if (moved >= 0) {
            proxies[out++] = {proxy.key, moved};
        }
    }
    proxies.resize(out);
    ageHeap.clear();
    ageHeapValid = false;
}

void ParticleSystem::CollectFixtures(float reach) {
    b2AABB box;
    box.lowerBound = positions[0];
    box.upperBound = positions[0];
    for (const b2Vec2& p : positions) {
        box.lowerBound = b2Min(box.lowerBound, p);
        box.upperBound = b2Max(box.upperBound, p);
    }
    box.lowerBound -= b2Vec2(reach, reach);
    box.upperBound += b2Vec2(reach, reach);
    fixtures.clear();
    FixtureCollector collector(&fixtures);
    world->QueryAABB(&collector, box);
    // A fixture with several children is reported once per child.
    std::sort(fixtures.begin(), fixtures.end());
    fixtures.erase(std::unique(fixtures.begin(), fixtures.end()), fixtures.end());
}

void ParticleSystem::SortGrid() {
    for (Proxy& proxy : proxies) {
        const b2Vec2& p = positions[static_cast<size_t>(proxy.index)];
        proxy.key = cellKey(cellOf(p.x * inverseDiameter), cellOf(p.y * inverseDiameter));
    }
    // Most particles keep their place in the order from one sub-step to the next; the few
    // that do not (moved to another cell, new, or in a reused slot) are taken out, sorted on
    // their own and merged back: O(n) plus the sort of the movers.
    const size_t n = proxies.size();
    if (n < 2) {
        return;
    }
    movers.clear();
    size_t kept = 0;
    uint64_t last = 0;
    for (size_t i = 0; i < n; ++i) {
        const Proxy proxy = proxies[i];
        const bool inOrder =
            (kept == 0 || proxy.key >= last) && (i + 1 == n || proxy.key <= proxies[i + 1].key);
        if (inOrder) {
            proxies[kept++] = proxy;
            last = proxy.key;
        } else {
            movers.push_back(proxy);
        }
    }
    if (movers.empty()) {
        return;
    }
    auto byKey = [](const Proxy& a, const Proxy& b) { return a.key < b.key; };
    std::sort(movers.begin(), movers.end(), byKey);
    merged.resize(n);
    std::merge(proxies.begin(), proxies.begin() + static_cast<std::ptrdiff_t>(kept), movers.begin(),
               movers.end(), merged.begin(), byKey);
    proxies.swap(merged);
}

void ParticleSystem::FindPairContacts() {
    pairs.clear();
    const float d2Max = diameter * diameter;
    const size_t n = proxies.size();
    auto test = [&](int32_t a, int32_t b) {
        const b2Vec2 d = positions[static_cast<size_t>(b)] - positions[static_cast<size_t>(a)];
        const float d2 = b2Dot(d, d);
        if (d2 >= d2Max) {
            return;
        }
        const float distance = std::sqrt(d2);
        const float inverse = distance > 0.0f ? 1.0f / distance : 0.0f;
        pairs.push_back({a, b, 1.0f - distance * inverseDiameter, inverse * d});
    };
    size_t above = 0;  // first proxy that may lie in the row above the current one
    for (size_t i = 0; i < n; ++i) {
        const uint64_t key = proxies[i].key;
        const int32_t a = proxies[i].index;
        // The same row: this cell and the next one to the right.
        for (size_t j = i + 1; j < n && proxies[j].key <= key + 1; ++j) {
            test(a, proxies[j].index);
        }
        // The row above: the three cells over this one.
        const uint64_t lo = key + kRowStep - 1;
        const uint64_t hi = key + kRowStep + 1;
        while (above < n && proxies[above].key < lo) {
            ++above;
        }
        for (size_t j = above; j < n && proxies[j].key <= hi; ++j) {
            test(a, proxies[j].index);
        }
    }
}

void ParticleSystem::FindFixtureContacts() {
    fixtureContacts.clear();
    for (b2Fixture* fixture : fixtures) {
        const b2Shape& shape = *fixture->GetShape();
        b2Body* body = fixture->GetBody();
        const b2Transform& xf = body->GetTransform();
        for (int32 child = 0; child < shape.GetChildCount(); ++child) {
            b2AABB box = fixture->GetAABB(child);
            box.lowerBound -= b2Vec2(diameter, diameter);
            box.upperBound += b2Vec2(diameter, diameter);
            forEachInBox(proxies, inverseDiameter, box, [&](int32_t index) {
                const ShapeDistance sd =
                    ComputeShapeDistance(shape, xf, child, positions[static_cast<size_t>(index)]);
                if (sd.distance < diameter) {
                    fixtureContacts.push_back(
                        {index, 1.0f - sd.distance * inverseDiameter, -sd.normal, body});
                }
            });
        }
    }
}

void ParticleSystem::SolveSubStep(float dt, const b2Vec2& gravity) {
    SortGrid();
    FindPairContacts();
    FindFixtureContacts();

    const size_t n = positions.size();
    weights.assign(n, 0.0f);
    for (const PairContact& c : pairs) {
        weights[static_cast<size_t>(c.a)] += c.weight;
        weights[static_cast<size_t>(c.b)] += c.weight;
    }
    for (const FixtureContact& c : fixtureContacts) {
        weights[static_cast<size_t>(c.index)] += c.weight;
    }

    const float criticalVelocity = diameter / dt;
    const float criticalPressure = settings.density * criticalVelocity * criticalVelocity;
    const float velocityPerPressure = dt / (settings.density * diameter);
    const float pressurePerWeight = settings.pressureStrength * criticalPressure;
    const float maxPressure = kMaxPressureFactor * criticalPressure;

    const b2Vec2 dv = dt * gravity;
    for (b2Vec2& v : velocities) {
        v += dv;
    }

    pressures.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const float h = pressurePerWeight * std::max(0.0f, weights[i] - kMinParticleWeight);
        pressures[i] = std::min(h, maxPressure);
    }
    for (const FixtureContact& c : fixtureContacts) {
        const auto i = static_cast<size_t>(c.index);
        const float h = pressures[i] + pressurePerWeight * c.weight;
        velocities[i] -= (velocityPerPressure * c.weight * h) * c.normal;
    }
    for (const PairContact& c : pairs) {
        const auto a = static_cast<size_t>(c.a);
        const auto b = static_cast<size_t>(c.b);
        const b2Vec2 f =
            (velocityPerPressure * c.weight * (pressures[a] + pressures[b])) * c.normal;
        velocities[a] -= f;
        velocities[b] += f;
    }

    const float quadraticDamping = 1.0f / criticalVelocity;
    for (const FixtureContact& c : fixtureContacts) {
        const auto i = static_cast<size_t>(c.index);
        const b2Vec2 vb = c.body->GetLinearVelocityFromWorldPoint(positions[i]);
        const float vn = b2Dot(vb - velocities[i], c.normal);
        if (vn < 0.0f) {
            const float k = std::max(settings.dampingStrength * c.weight,
                                     std::min(-quadraticDamping * vn, kMaxDampingFactor));
            velocities[i] += (k * vn) * c.normal;
        }
    }
    for (const PairContact& c : pairs) {
        const auto a = static_cast<size_t>(c.a);
        const auto b = static_cast<size_t>(c.b);
        const float vn = b2Dot(velocities[b] - velocities[a], c.normal);
        if (vn < 0.0f) {
            const float k = std::max(settings.dampingStrength * c.weight,
                                     std::min(-quadraticDamping * vn, kMaxDampingFactor));
            // Equal masses: each particle takes half of the change.
            const b2Vec2 f = (0.5f * k * vn) * c.normal;
            velocities[a] += f;
            velocities[b] -= f;
        }
    }

    const float maxSpeed2 = criticalVelocity * criticalVelocity;
    for (b2Vec2& v : velocities) {
        const float v2 = b2Dot(v, v);
        if (v2 > maxSpeed2) {
            v *= criticalVelocity / std::sqrt(v2);
        }
    }

    SolveCollisions(dt);

    for (size_t i = 0; i < n; ++i) {
        positions[i] += dt * velocities[i];
    }
}

void ParticleSystem::SolveCollisions(float dt) {
    const float invDt = 1.0f / dt;
    // After the speed limit a particle moves at most one diameter in this sub-step.
    const b2Vec2 reach(diameter, diameter);
    for (b2Fixture* fixture : fixtures) {
        for (int32 child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
            b2AABB box = fixture->GetAABB(child);
            box.lowerBound -= reach;
            box.upperBound += reach;
            forEachInBox(proxies, inverseDiameter, box, [&](int32_t index) {
                const auto i = static_cast<size_t>(index);
                b2RayCastInput input;
                input.p1 = positions[i];
                input.p2 = positions[i] + dt * velocities[i];
                input.maxFraction = 1.0f;
                b2RayCastOutput output;
                if (!fixture->RayCast(&output, input, child)) {
                    return;
                }
                const b2Vec2 hit = (1.0f - output.fraction) * input.p1 + output.fraction * input.p2;
                const b2Vec2 placed = hit + b2_linearSlop * output.normal;
                // The velocity that lands the particle there at integration.
                velocities[i] = invDt * (placed - input.p1);
            });
        }
    }
}

}  // namespace particles
