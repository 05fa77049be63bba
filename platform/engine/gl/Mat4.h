#pragma once

#include "engine/gl/Types.h"

namespace engine {

/// A 4x4 float matrix, column-major as GL expects it.
struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    /// The identity.
    static Mat4 identity() { return Mat4{}; }
    /// Translation by (x, y, z).
    static Mat4 translation(float x, float y, float z = 0.0f);
    /// Scaling by (x, y, z).
    static Mat4 scaling(float x, float y, float z = 1.0f);
    /// Rotation about the z axis, counter-clockwise by `radians`.
    static Mat4 rotationZ(float radians);
    /// Orthographic projection of the box onto clip space.
    static Mat4 orthographic(float left, float right, float bottom, float top, float nearZ,
                             float farZ);

    /// The element at row `row`, column `col`.
    float at(int row, int col) const { return m[col * 4 + row]; }
    /// Transforms the point (x, y, 0, 1) and drops z.
    Vec2 transformPoint(Vec2 p) const;
    /// Element-wise comparison within `epsilon`.
    bool nearlyEquals(const Mat4& other, float epsilon = 1e-5f) const;
};

/// Matrix product: (a * b) applies b first.
Mat4 operator*(const Mat4& a, const Mat4& b);

}  // namespace engine
