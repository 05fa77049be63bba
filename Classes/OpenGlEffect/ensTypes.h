#pragma once

#include <cstdint>

namespace ens {

/// A 2-D point or vector in the sprite's node coordinates (or a texture coordinate).
struct Cv2 {
    float x = 0.0f;
    float y = 0.0f;
};

inline Cv2 operator+(Cv2 a, Cv2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline Cv2 operator-(Cv2 a, Cv2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline Cv2 operator*(Cv2 a, float s) {
    return {a.x * s, a.y * s};
}

/// An RGBA colour, floats (1 is full).
struct Cv4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

/// A refinement cell: point ids of its corners and of its edge midpoints (-1 when absent).
struct CIDquad {
    int topLeft = -1;
    int topRight = -1;
    int bottomLeft = -1;
    int bottomRight = -1;
    bool divided = false;
    int leftMid = -1;
    int rightMid = -1;
    int topMid = -1;
    int bottomMid = -1;
};

/// One piece of the shattered picture: a counter-clockwise triangle with its own vertices.
struct Ctri {
    Cv2 pos[3];
    Cv2 texCoord[3];
    Cv4 color[3];
    /// Seconds of the fall before this piece starts to drop.
    float delay = 0.0f;
    /// Units per second; negative is downwards.
    float fallSpeed = 0.0f;
};

/// Two 16-bit vertex indices: one crack line.
struct CIDLine {
    uint16_t ids[2] = {0, 0};
};

/// Three 16-bit vertex indices: one mesh triangle.
struct CIDtriangle {
    uint16_t ids[3] = {0, 0, 0};
};

static_assert(sizeof(Cv2) == 2 * sizeof(float), "positions are uploaded as packed floats");
static_assert(sizeof(Cv4) == 4 * sizeof(float), "colours are uploaded as packed floats");
static_assert(sizeof(CIDLine) == 2 * sizeof(uint16_t), "lines are uploaded as packed indices");
static_assert(sizeof(CIDtriangle) == 3 * sizeof(uint16_t),
              "triangles are uploaded as packed indices");

}  // namespace ens
