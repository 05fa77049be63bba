#pragma once

// Headless views for the GL tests: opening one (or skipping where there is no GL), a
// pixel-aligned projection, and lending one to the main loop.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/MainLoop.h"
#include "engine/gl/GlSurface.h"
#include "engine/gl/Mat4.h"
#include "engine/gl/MatrixStack.h"

namespace zeltest {

/// Opens a headless view of width x height pixels into `surface`. Where no GL context can be
/// had, `surface` stays empty and the running test is skipped: the caller returns then.
inline void openView(std::unique_ptr<engine::GlSurface>& surface, const char* name, int width,
                     int height) {
    surface.reset(engine::GlSurface::create(name, 0, 0, static_cast<float>(width),
                                            static_cast<float>(height)));
    if (!surface) {
        GTEST_SKIP() << "EGL could not be initialised: no headless GL context here";
    }
}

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

}  // namespace zeltest
