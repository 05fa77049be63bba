#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/gl/GlSurface.h"
#include "engine/gl/Mat4.h"
#include "engine/gl/MatrixStack.h"

namespace zeltest {

/// A headless view of kWidth x kHeight pixels with a pixel-aligned 2-D projection.
class GlFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override {
        surface.reset(engine::GlSurface::create("test", 0, 0, kWidth, kHeight));
        if (!surface) {
            GTEST_SKIP() << "EGL could not be initialised: no headless GL context here";
        }
        engine::MatrixStack& stack = engine::MatrixStack::getInstance();
        stack.reset();
        stack.load(engine::MatrixKind::Projection,
                   engine::Mat4::orthographic(0, kWidth, 0, kHeight, -1024, 1024));
    }

    void TearDown() override { surface.reset(); }

    /// RGBA of the pixel at (x, y) with y counted from the bottom, as GL does.
    static std::vector<int> pixelAt(const std::vector<unsigned char>& rows, int x, int y) {
        const size_t i =
            (static_cast<size_t>(kHeight - 1 - y) * kWidth + static_cast<size_t>(x)) * 4;
        return {rows[i], rows[i + 1], rows[i + 2], rows[i + 3]};
    }

    std::unique_ptr<engine::GlSurface> surface;
};

}  // namespace zeltest
