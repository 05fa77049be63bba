// 4x4 matrix arithmetic: products, transforms, orthographic projection.
#include "engine/gl/Mat4.h"

#include <cmath>

namespace engine {

// Builds and combines 4x4 float matrices stored column by column, so the element at a row and
// column has index col * 4 + row and a translation fills indices 12 to 14. The factories start
// from the identity a default Mat4 holds and overwrite the elements that differ. Points count as
// column vectors, so the right-hand factor of a product acts first.
Mat4 Mat4::translation(float x, float y, float z) {
    Mat4 r;
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

Mat4 Mat4::scaling(float x, float y, float z) {
    Mat4 r;
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

Mat4 Mat4::rotationZ(float radians) {
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    Mat4 r;
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    return r;
}

Mat4 Mat4::orthographic(float left, float right, float bottom, float top, float nearZ, float farZ) {
    Mat4 r;
    // Each axis maps its bounds to -1 and 1, so opposite bounds must differ. With left 0 and right
    // 800, m[0] is 0.0025 and m[12] is -1, which takes x = 800 to 1.
    r.m[0] = 2.0f / (right - left);
    r.m[5] = 2.0f / (top - bottom);
    r.m[10] = -2.0f / (farZ - nearZ);
    r.m[12] = -(right + left) / (right - left);
    r.m[13] = -(top + bottom) / (top - bottom);
    r.m[14] = -(farZ + nearZ) / (farZ - nearZ);
    return r;
}

Vec2 Mat4::transformPoint(Vec2 p) const {
    return {m[0] * p.x + m[4] * p.y + m[12], m[1] * p.x + m[5] * p.y + m[13]};
}

bool Mat4::nearlyEquals(const Mat4& other, float epsilon) const {
    for (int i = 0; i < 16; ++i) {
        if (std::fabs(m[i] - other.m[i]) > epsilon) {
            return false;
        }
    }
    return true;
}

Mat4 operator*(const Mat4& a, const Mat4& b) {
    // The sums go into a separate matrix because the caller may assign the product back to one of
    // its factors.
    Mat4 r;
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += a.m[k * 4 + row] * b.m[col * 4 + k];
            }
            r.m[col * 4 + row] = sum;
        }
    }
    return r;
}

}  // namespace engine
