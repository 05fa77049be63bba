#pragma once

#include <GLES2/gl2.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/gl/Mat4.h"

namespace zeltest {

/// The whole frame as RGBA rows, bottom row first (GL order).
inline std::vector<unsigned char> readFrame(int width, int height) {
    std::vector<unsigned char> rgba(static_cast<size_t>(width * height * 4));
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

/// A pixel two frames disagree on, and how far its centre lies from the nearest rim of the
/// discs drawn, in window pixels.
struct PixelDifference {
    int x = 0;
    int y = 0;
    double rimDistance = 0.0;
};

/// Where frames `a` and `b` (readFrame of a width x height view) differ, with each pixel's
/// distance to the nearest rim of the 16-sided discs of `radius` at `centers`, drawn with
/// coordinates times `ratio` under `mvp` into the whole view. Stops after `limit`
/// differences: more than that is a failure however near the rims they lie.
inline std::vector<PixelDifference> differences(const std::vector<unsigned char>& a,
                                                const std::vector<unsigned char>& b, int width,
                                                int height, const b2Vec2* centers, int count,
                                                float radius, float ratio, const engine::Mat4& mvp,
                                                size_t limit = 5000) {
    // The rim points in window pixels, computed up to the matrix as the drawer does.
    constexpr int kSides = 16;
    std::vector<double> rims(static_cast<size_t>(count) * kSides * 2);
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < kSides; ++k) {
            const float angle = static_cast<float>(k) * 3.1415927f / 8.0f;
            const float x = (centers[i].x + radius * std::cos(angle)) * ratio;
            const float y = (centers[i].y + radius * std::sin(angle)) * ratio;
            const auto m = [&mvp](int at) { return static_cast<double>(mvp.m[at]); };
            const double clipX = m(0) * double{x} + m(4) * double{y} + m(12);
            const double clipY = m(1) * double{x} + m(5) * double{y} + m(13);
            const size_t at = (static_cast<size_t>(i) * kSides + static_cast<size_t>(k)) * 2;
            rims[at] = (clipX + 1.0) * width / 2.0;
            rims[at + 1] = (clipY + 1.0) * height / 2.0;
        }
    }
    std::vector<PixelDifference> found;
    for (int y = 0; y < height && found.size() < limit; ++y) {
        for (int x = 0; x < width && found.size() < limit; ++x) {
            const size_t i =
                (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
            if (std::equal(&a[i], &a[i] + 4, &b[i])) {
                continue;
            }
            const double px = x + 0.5, py = y + 0.5;
            double nearest = std::numeric_limits<double>::infinity();
            for (size_t v = 0; v < rims.size(); v += 2) {
                const size_t first = v - v % (2 * kSides);
                const size_t w = v + 2 == first + 2 * kSides ? first : v + 2;
                const double ex = rims[w] - rims[v], ey = rims[w + 1] - rims[v + 1];
                const double length2 = ex * ex + ey * ey;
                double t =
                    length2 > 0 ? ((px - rims[v]) * ex + (py - rims[v + 1]) * ey) / length2 : 0.0;
                t = std::clamp(t, 0.0, 1.0);
                const double dx = px - rims[v] - t * ex, dy = py - rims[v + 1] - t * ey;
                nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy));
            }
            found.push_back({x, y, nearest});
        }
    }
    return found;
}

}  // namespace zeltest
