#pragma once

#include <box2d/box2d.h>

namespace particles {

/// Signed distance from a shape's surface to a point, and the surface normal there.
struct ShapeDistance {
    /// Negative inside the shape (solid shapes only), positive outside.
    float distance;
    /// Unit vector pointing away from the shape at the closest surface point.
    b2Vec2 normal;
};

/// Distance from `shape` placed by `xf` (child `childIndex` of a chain) to the world point `p`.
/// Polygons are measured from their vertices, without Box2D's skin radius; circles from
/// their rim; edges and chain links are never "inside".
ShapeDistance ComputeShapeDistance(const b2Shape& shape, const b2Transform& xf, int32 childIndex,
                                   const b2Vec2& p);

}  // namespace particles
