#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "OpenGlEffect/ensTypes.h"

namespace ens {

/// The lowest index i in [first, last] of `points` whose x and y each differ from `target`
/// by strictly less than `eps`; -1 when none does, when first is past the end or when
/// first > last. A linear scan.
int getPointInRangeEqualsToTargetPoint(const Cv2& target, const std::vector<Cv2>& points, int first,
                                       int last, float eps);

/// Answers getPointInRangeEqualsToTargetPoint(target, points, first, points.size() - 1, eps)
/// for a list that only grows, without scanning it: points from `first` on are bucketed on a
/// grid finer than eps, and a lookup checks the 3 x 3 buckets around the target.
class PointIndex {
public:
    /// An index of `all` (kept by reference) from index `from` on, matching within `tolerance`.
    PointIndex(const std::vector<Cv2>& all, int from, float tolerance);

    /// Takes in the points appended since the last call.
    void catchUp();
    /// Forgets everything and indexes the list as it is now (after it was shortened).
    void rebuild();
    /// The same index the linear scan over [first, end) returns.
    int find(const Cv2& target);

private:
    const std::vector<Cv2>& points;
    int first;
    float eps;
    float cellSize;
    size_t indexed;
    std::unordered_map<uint64_t, std::vector<int>> buckets;

    bool cellOf(const Cv2& p, int64_t* cx, int64_t* cy) const;
    static uint64_t key(int64_t cx, int64_t cy);
};

}  // namespace ens
