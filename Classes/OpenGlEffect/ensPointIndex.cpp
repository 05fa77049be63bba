// Finding an existing point at a given place, as a scan and as a bucketed index.
#include "OpenGlEffect/ensPointIndex.h"

#include <cmath>

namespace ens {

namespace {

bool matches(const Cv2& a, const Cv2& b, float eps) {
    return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps;
}

// Beyond this a cell number would not fit the key; such points are never looked up.
constexpr double kMaxCell = 1e15;

}  // namespace

int getPointInRangeEqualsToTargetPoint(const Cv2& target, const std::vector<Cv2>& points, int first,
                                       int last, float eps) {
    if (first < 0 || first >= static_cast<int>(points.size()) || first > last) {
        return -1;
    }
    const int end =
        last < static_cast<int>(points.size()) ? last : static_cast<int>(points.size()) - 1;
    for (int i = first; i <= end; ++i) {
        if (matches(points[static_cast<size_t>(i)], target, eps)) {
            return i;
        }
    }
    return -1;
}

PointIndex::PointIndex(const std::vector<Cv2>& all, int from, float tolerance)
    // Twice eps leaves room for rounding in the division: a match is never two cells away.
    : points(all),
      first(from < 0 ? 0 : from),
      eps(tolerance),
      cellSize(tolerance * 2.0f),
      indexed(static_cast<size_t>(first)) {
    catchUp();
}

bool PointIndex::cellOf(const Cv2& p, int64_t* cx, int64_t* cy) const {
    const double x = std::floor(static_cast<double>(p.x) / static_cast<double>(cellSize));
    const double y = std::floor(static_cast<double>(p.y) / static_cast<double>(cellSize));
    if (!(std::fabs(x) < kMaxCell) || !(std::fabs(y) < kMaxCell)) {
        return false;  // NaN, infinite or absurdly far: it matches nothing that is indexed
    }
    *cx = static_cast<int64_t>(x);
    *cy = static_cast<int64_t>(y);
    return true;
}

uint64_t PointIndex::key(int64_t cx, int64_t cy) {
    const auto ux = static_cast<uint64_t>(cx);
    const auto uy = static_cast<uint64_t>(cy);
    return ux * 0x9E3779B97F4A7C15ull ^ (uy + 0x632BE59BD9B4E019ull + (ux << 6) + (ux >> 2));
}

void PointIndex::catchUp() {
    for (; indexed < points.size(); ++indexed) {
        int64_t cx = 0;
        int64_t cy = 0;
        if (cellOf(points[indexed], &cx, &cy)) {
            buckets[key(cx, cy)].push_back(static_cast<int>(indexed));
        }
    }
}

void PointIndex::rebuild() {
    buckets.clear();
    indexed = static_cast<size_t>(first);
    catchUp();
}

int PointIndex::find(const Cv2& target) {
    catchUp();
    int64_t cx = 0;
    int64_t cy = 0;
    if (!(eps > 0.0f) || !cellOf(target, &cx, &cy)) {
        // No bucket can hold a match; the scan gives the answer (usually -1 at once).
        return getPointInRangeEqualsToTargetPoint(target, points, first,
                                                  static_cast<int>(points.size()) - 1, eps);
    }
    int best = -1;
    for (int64_t dy = -1; dy <= 1; ++dy) {
        for (int64_t dx = -1; dx <= 1; ++dx) {
            const auto bucket = buckets.find(key(cx + dx, cy + dy));
            if (bucket == buckets.end()) {
                continue;
            }
            // Hash collisions may bring unrelated points: each candidate is checked.
            for (const int i : bucket->second) {
                if ((best < 0 || i < best) &&
                    matches(points[static_cast<size_t>(i)], target, eps)) {
                    best = i;
                }
            }
        }
    }
    return best;
}

}  // namespace ens
