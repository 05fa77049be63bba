#pragma once

// Headless views for the GL tests: a fixture that opens one for each case (or skips where
// there is no GL), a pixel-aligned projection, lending the view to the main loop, and reading
// its pixels.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/core/MainLoop.h"
#include "engine/gl/GlSurface.h"
#include "engine/gl/Mat4.h"
#include "engine/gl/MatrixStack.h"

namespace zeltest {

/// Resets the matrix stacks, with a pixel-aligned 2-D projection of width x height.
inline void loadPixelProjection(int width, int height) {
    engine::MatrixStack& stack = engine::MatrixStack::getInstance();
    stack.reset();
    stack.load(engine::MatrixKind::Projection,
               engine::Mat4::orthographic(0, static_cast<float>(width), 0,
                                          static_cast<float>(height), -1024, 1024));
}

/// Makes `surface` the main loop's view, animating and resumed, with a fixed frame delta.
inline void lendViewToMainLoop(engine::GlSurface* surface, float delta) {
    engine::MainLoop& loop = engine::MainLoop::getInstance();
    loop.setGlSurface(surface);
    loop.setFixedDeltaTime(delta);
    loop.startAnimation();
    loop.resume();
}

/// Takes the view back from the main loop and ends its fixed frame delta.
inline void takeViewFromMainLoop() {
    engine::MainLoop& loop = engine::MainLoop::getInstance();
    loop.setGlSurface(nullptr);
    loop.setFixedDeltaTime(0.0f);
}

/// RGBA of the pixel at (x, y), y counted from the bottom as GL does, of a width x height
/// frame read back as rows top-down.
inline std::vector<int> pixelOf(const std::vector<unsigned char>& rows, int width, int height,
                                int x, int y) {
    const size_t i = (static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) +
                      static_cast<size_t>(x)) *
                     4;
    return {rows[i], rows[i + 1], rows[i + 2], rows[i + 3]};
}

/// A test whose cases each have a headless view of Width x Height pixels, opened in SetUp()
/// and closed in TearDown(). Where no GL context can be had the case is skipped and
/// setUpView() is not called.
template <int Width, int Height>
class ViewTest : public ::testing::Test {
protected:
    static constexpr int kWidth = Width;
    static constexpr int kHeight = Height;

    /// `viewName` names the view the cases open.
    explicit ViewTest(const char* viewName) : name(viewName) {}

    void SetUp() override {
        surface.reset(engine::GlSurface::create(name, 0, 0, kWidth, kHeight));
        if (!surface) {
            GTEST_SKIP() << "EGL could not be initialised: no headless GL context here";
        }
        setUpView();
    }
    void TearDown() override { surface.reset(); }

    /// A fixture's own set-up, once the view is open.
    virtual void setUpView() {}

    std::unique_ptr<engine::GlSurface> surface;

private:
    const char* name;
};

/// A pixel a frame must show: its place and its RGBA.
struct ExpectedPixel {
    int x;
    int y;
    std::vector<int> rgba;
};

/// Checks every expected pixel against `at(x, y)`, naming the place of each that differs.
template <typename At>
void expectPixels(const At& at, const std::vector<ExpectedPixel>& expected) {
    for (const ExpectedPixel& pixel : expected) {
        EXPECT_EQ(at(pixel.x, pixel.y), pixel.rgba) << "at (" << pixel.x << ", " << pixel.y << ")";
    }
}

}  // namespace zeltest
