// The point search: the scan's contract, and the bucketed index giving the scan's answers.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "OpenGlEffect/ensPointIndex.h"

namespace {

using ens::Cv2;
using ens::getPointInRangeEqualsToTargetPoint;

constexpr float kEps = 0.0001f;

// The scan returns the lowest index within [first, last] closer than eps in x and in y.
TEST(PointSearch, ScanFindsLowestMatchInRange) {
    const std::vector<Cv2> points = {{0, 0}, {5, 5}, {1, 1}, {5.00005f, 4.99995f}, {5, 5}};
    struct Case {
        Cv2 target;
        int first;
        int last;
        int expected;
    };
    const Case cases[] = {
        {{5, 5}, 0, 4, 1},         // lowest of three matches
        {{5, 5}, 2, 4, 3},         // the range starts past the first match
        {{5, 5}, 2, 2, -1},        // a one-point range without it
        {{5, 5}, 4, 4, 4},         // a one-point range with it
        {{5, 5}, 3, 2, -1},        // first > last
        {{5, 5}, 5, 9, -1},        // first past the end
        {{5, 5}, 0, 99, 1},        // last past the end is the end
        {{5.0001f, 5}, 0, 4, 3},   // exactly eps from 1 and 4: strictly less is required
        {{1, 1.0002f}, 0, 4, -1},  // close in x only
        {{0, 0}, 1, 4, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.target.x << ", " << c.target.y << ") in ["
                                          << c.first << ", " << c.last << "]");
        EXPECT_EQ(getPointInRangeEqualsToTargetPoint(c.target, points, c.first, c.last, kEps),
                  c.expected);
    }
}

// Over lists that grow, with duplicates and near misses at the eps boundary, the index
// answers exactly what the scan from `first` to the end answers.
TEST(PointSearch, IndexAgreesWithScan) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int> cell(-40, 40);
    std::uniform_int_distribution<int> nudge(-3, 3);
    for (const int first : {0, 5, 50}) {
        SCOPED_TRACE(::testing::Message() << "first " << first);
        std::vector<Cv2> points;
        // Points on a half-unit lattice, many repeated, some moved by fractions of eps.
        auto make = [&] {
            auto coordinate = [&] {
                return static_cast<float>(cell(random)) * 0.5f +
                       static_cast<float>(nudge(random)) * kEps * 0.5f;
            };
            const float x = coordinate();
            return Cv2{x, coordinate()};
        };
        for (int i = 0; i < first; ++i) {
            points.push_back(make());
        }
        ens::PointIndex index(points, first, kEps);
        int hits = 0;
        for (int round = 0; round < 3000; ++round) {
            const Cv2 target = make();
            const int expected = getPointInRangeEqualsToTargetPoint(
                target, points, first, static_cast<int>(points.size()) - 1, kEps);
            ASSERT_EQ(index.find(target), expected) << "round " << round;
            hits += expected >= 0 ? 1 : 0;
            points.push_back(make());
        }
        EXPECT_GT(hits, 100);  // the lattice is small enough for matches to be common
        points.resize(points.size() / 2);
        index.rebuild();
        const Cv2 target = points.back();
        EXPECT_EQ(index.find(target),
                  getPointInRangeEqualsToTargetPoint(target, points, first,
                                                     static_cast<int>(points.size()) - 1, kEps));
    }
}

}  // namespace
