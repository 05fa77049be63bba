#pragma once

#include <cstddef>

#include "engine/gl/Types.h"

namespace engine {

/// Immediate debug drawing with the built-in uniform-colour program, under the current
/// matrix stacks. Each call is one draw call in the renderer's statistics.
namespace DrawPrimitives {

/// Draws the outline through `points` (closed back to the first one when `closed`).
void drawPoly(const Vec2* points, size_t count, bool closed, Color4F color);
/// Draws a filled convex polygon (triangle fan).
void drawSolidPoly(const Vec2* points, size_t count, Color4F color);

}  // namespace DrawPrimitives

}  // namespace engine
