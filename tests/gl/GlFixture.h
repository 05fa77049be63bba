#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/gl/GlSurface.h"
#include "gl/GlView.h"

namespace zeltest {

/// A headless view of kWidth x kHeight pixels with a pixel-aligned 2-D projection.
class GlFixture : public ViewTest<64, 48> {
protected:
    GlFixture() : ViewTest("test") {}

    void setUpView() override { loadPixelProjection(kWidth, kHeight); }

    /// RGBA of the pixel at (x, y) with y counted from the bottom, as GL does.
    static std::vector<int> pixelAt(const std::vector<unsigned char>& rows, int x, int y) {
        return pixelOf(rows, kWidth, kHeight, x, y);
    }
};

}  // namespace zeltest
