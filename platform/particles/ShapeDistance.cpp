// Signed distance from a Box2D shape to a point, for particle contacts and shape queries.
#include "particles/ShapeDistance.h"

#include <cfloat>
#include <cmath>

namespace particles {

namespace {

// Closest point to p on the segment a-b.
b2Vec2 closestOnSegment(const b2Vec2& a, const b2Vec2& b, const b2Vec2& p) {
    const b2Vec2 ab = b - a;
    const float length2 = b2Dot(ab, ab);
    // t is where p projects onto a-b; a zero-length segment takes 0, which avoids the division and
    // yields a. With a = (0,0), b = (4,0) and p = (6,3), t = 24/16 = 1.5, clamped to 1, so the
    // result is b.
    float t = length2 > 0.0f ? b2Dot(p - a, ab) / length2 : 0.0f;
    t = b2Clamp(t, 0.0f, 1.0f);
    return a + t * ab;
}

// Distance outward from `from` to p, with the normal pointing to p.
ShapeDistance awayFrom(const b2Vec2& from, const b2Vec2& p, const b2Vec2& fallbackNormal) {
    const b2Vec2 d = p - from;
    const float length = d.Length();
    // Too short to give a direction; the caller's fallback keeps the normal a unit vector.
    if (length < FLT_EPSILON) {
        return {0.0f, fallbackNormal};
    }
    return {length, (1.0f / length) * d};
}

ShapeDistance polygonDistance(const b2PolygonShape& polygon, const b2Vec2& local) {
    const int32 n = polygon.m_count;
    float maxSeparation = -FLT_MAX;
    int32 face = 0;
    for (int32 i = 0; i < n; ++i) {
        const float s = b2Dot(polygon.m_normals[i], local - polygon.m_vertices[i]);
        if (s > maxSeparation) {
            maxSeparation = s;
            face = i;
        }
    }
    // No face has the point in front of it, so the largest separation belongs to the nearest face.
    // In a 2 x 2 box centred on the origin, (0.5, 0) gives -0.5 for the right face and less for
    // the others.
    if (maxSeparation <= 0.0f) {
        return {maxSeparation, polygon.m_normals[face]};
    }
    // Outside: the closest feature may be a vertex rather than the most separating face.
    float best = FLT_MAX;
    b2Vec2 closest = local;
    for (int32 i = 0; i < n; ++i) {
        const b2Vec2 q =
            closestOnSegment(polygon.m_vertices[i], polygon.m_vertices[(i + 1) % n], local);
        const float d2 = b2DistanceSquared(q, local);
        if (d2 < best) {
            best = d2;
            closest = q;
        }
    }
    // For (2, 2) outside that box the best face separation is 1, but the corner (1, 1) gives the
    // true distance, about 1.41.
    return awayFrom(closest, local, polygon.m_normals[face]);
}

}  // namespace

ShapeDistance ComputeShapeDistance(const b2Shape& shape, const b2Transform& xf, int32 childIndex,
                                   const b2Vec2& p) {
    // Vertices and centres are stored in the shape's own frame. The transform is rigid, so
    // distances measured there hold in the world and only the normal has to be rotated back.
    const b2Vec2 local = b2MulT(xf, p);
    ShapeDistance result{FLT_MAX, b2Vec2(0.0f, 1.0f)};
    switch (shape.GetType()) {
        case b2Shape::e_polygon:
            result = polygonDistance(static_cast<const b2PolygonShape&>(shape), local);
            break;
        case b2Shape::e_circle: {
            const auto& circle = static_cast<const b2CircleShape&>(shape);
            result = awayFrom(circle.m_p, local, b2Vec2(0.0f, 1.0f));
            // Turns the distance from the centre into one from the rim: negative inside, and
            // -radius at the centre itself.
            result.distance -= circle.m_radius;
            break;
        }
        case b2Shape::e_edge: {
            const auto& edge = static_cast<const b2EdgeShape&>(shape);
            result = awayFrom(closestOnSegment(edge.m_vertex1, edge.m_vertex2, local), local,
                              b2Vec2(0.0f, 1.0f));
            break;
        }
        case b2Shape::e_chain: {
            b2EdgeShape edge;
            static_cast<const b2ChainShape&>(shape).GetChildEdge(&edge, childIndex);
            result = awayFrom(closestOnSegment(edge.m_vertex1, edge.m_vertex2, local), local,
                              b2Vec2(0.0f, 1.0f));
            break;
        }
        default:
            // Other shape types stay at FLT_MAX, which reads as out of reach.
            return result;
    }
    result.normal = b2Mul(xf.q, result.normal);
    return result;
}

}  // namespace particles
