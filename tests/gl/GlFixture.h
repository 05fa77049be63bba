#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/gl/GlSurface.h"
#include "gl/GlView.h"

namespace zeltest {

/// A headless view of kWidth x kHeight pixels with a pixel-aligned 2-D projection.
class GlFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override {
        openView(surface, "test", kWidth, kHeight);
        if (!surface) {
            return;
        }
        loadPixelProjection(kWidth, kHeight);
    }

    void TearDown() override { surface.reset(); }

    /// RGBA of the pixel at (x, y) with y counted from the bottom, as GL does.
    static std::vector<int> pixelAt(const std::vector<unsigned char>& rows, int x, int y) {
        return pixelOf(rows, kWidth, kHeight, x, y);
    }

    std::unique_ptr<engine::GlSurface> surface;
};

}  // namespace zeltest
