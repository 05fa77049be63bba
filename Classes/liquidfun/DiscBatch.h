#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

namespace zelframe {

/// Draws equal 16-sided discs (rim points at centre + radius × (cos kπ/8, sin kπ/8)), all in
/// one colour, as one quad each in a single draw call: the quad spans the disc's bounding
/// box and its fragment shader keeps the pixels whose centres lie inside the disc, so it
/// lights the pixels a triangle fan of the same 16 points lights, under any affine
/// transform, except at most pixels whose centres lie within 1/128 of a pixel of the rim
/// (where the rasteriser's snapping of the fan's corners decides). GL thread only.
class DiscBatch {
public:
    /// Draws `count` discs of `radius` at `centers`, coordinates multiplied by `ratio`,
    /// under the engine's current matrix stacks, in `color` (RGBA). Adds the calls and the
    /// 4 vertices per disc to the renderer's statistics and logs a GL error with
    /// `primitive`. False, drawing nothing, when the program could not be built (no
    /// context, or the driver refused it); then false from here on, without trying again.
    bool draw(const b2Vec2* centers, float radius, float ratio, int32_t count, const float color[4],
              const char* primitive);

    /// The program's name in the engine's program cache.
    static constexpr const char* kProgramName = "zelframe.liquid_disc";

private:
    bool programRefused = false;
    std::vector<float> positions;
    std::vector<int8_t> corners;
    std::vector<uint16_t> indices;
};

}  // namespace zelframe
