// Tests of the GL view: sizes, design resolution, threads and clearing.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/Log.h"
#include "engine/gl/GlSurface.h"
#include "engine/gl/PngImage.h"
#include "engine/gl/ProgramCache.h"
#include "gl/GlFixture.h"

namespace {

using engine::GlSurface;

// Frame size is the rectangle times the zoom; the design size starts as the rectangle.
TEST(GlSurfaceTest, SizesFollowRectangleAndZoom) {
    struct Case {
        float width, height, zoom;
        float frameW, frameH;
    };
    const Case cases[] = {
        {320, 200, 1.0f, 320, 200}, {100, 50, 2.0f, 200, 100}, {1, 1, 1.0f, 1, 1}};
    for (const Case& c : cases) {
        std::unique_ptr<GlSurface> view(
            GlSurface::create("sized", 5, 6, c.width, c.height, c.zoom));
        if (!view) {
            GTEST_SKIP() << "EGL could not be initialised: no headless GL context here";
        }
        EXPECT_EQ(view->getViewName(), "sized");
        EXPECT_EQ(view->getFrameSize().width, c.frameW);
        EXPECT_EQ(view->getFrameSize().height, c.frameH);
        EXPECT_EQ(view->getDesignSize().width, c.width);
        EXPECT_FLOAT_EQ(view->getScaleX(), c.zoom);
        EXPECT_TRUE(view->isCurrent());
        EXPECT_EQ(view->readPixels().size(), static_cast<size_t>(c.frameW * c.frameH * 4));
    }
}

// Bad rectangles give no view and say why.
TEST(GlSurfaceTest, RefusesBadSizes) {
    std::string logged;
    engine::setLogSink([&](const std::string& line) { logged += line; });
    const float bad[][3] = {{0, 10, 1}, {10, -1, 1}, {10, 10, 0}, {1e9f, 10, 1}, {0.2f, 0.2f, 1}};
    for (const auto& b : bad) {
        EXPECT_EQ(GlSurface::create("bad", 0, 0, b[0], b[1], b[2]), nullptr);
    }
    engine::setLogSink(nullptr);
    EXPECT_NE(logged.find("cannot create view \"bad\""), std::string::npos);
}

// Design size changes the scale factors; non-positive design sizes are ignored.
TEST(GlSurfaceTest, DesignResolutionScales) {
    std::unique_ptr<GlSurface> view(GlSurface::create("design", 0, 0, 200, 100));
    if (!view) {
        GTEST_SKIP() << "EGL could not be initialised: no headless GL context here";
    }
    view->setDesignResolutionSize(100, 25);
    EXPECT_FLOAT_EQ(view->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(view->getScaleY(), 4.0f);
    view->setDesignResolutionSize(0, 10);
    EXPECT_EQ(view->getDesignSize().width, 100.0f);
    EXPECT_EQ(view->getDesignSize().height, 25.0f);
}

// The context attributes are class-wide; views made after a change get a context with them,
// and the built-in programs are rebuilt for it.
TEST(GlSurfaceTest, ContextAttributesApplyToLaterViews) {
    const GlSurface::GLContextAttrs saved = GlSurface::getGLContextAttrs();
    EXPECT_EQ(saved.red, 8);
    EXPECT_EQ(saved.depth, 24);
    EXPECT_EQ(saved.stencil, 8);
    std::unique_ptr<GlSurface> first(GlSurface::create("first", 0, 0, 4, 4));
    if (!first) {
        GTEST_SKIP() << "EGL could not be initialised: no headless GL context here";
    }
    ASSERT_NE(engine::ProgramCache::getInstance().getProgram(engine::ProgramCache::kPositionUColor),
              nullptr);
    first.reset();
    GlSurface::setGLContextAttrs({8, 8, 8, 8, 16, 0});
    EXPECT_EQ(GlSurface::getGLContextAttrs().depth, 16);
    std::unique_ptr<GlSurface> second(GlSurface::create("second", 0, 0, 4, 4));
    ASSERT_NE(second, nullptr);
    GLint depth = -1, stencil = -1;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    EXPECT_GE(depth, 16);
    EXPECT_EQ(stencil, 0);
    engine::GlProgram* program =
        engine::ProgramCache::getInstance().getProgram(engine::ProgramCache::kPositionUColor);
    ASSERT_NE(program, nullptr);
    GLboolean isProgram = glIsProgram(program->getProgram());
    EXPECT_EQ(isProgram, GL_TRUE);
    GlSurface::setGLContextAttrs(saved);
}

// A view made on another thread draws there; handed back, it draws on this thread too.
TEST(GlSurfaceTest, DrawsOnTheThreadThatMadeIt) {
    std::unique_ptr<GlSurface> view;
    std::vector<unsigned char> seen;
    std::thread glThread([&] {
        view.reset(GlSurface::create("threaded", 0, 0, 8, 8));
        if (!view) {
            return;
        }
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        seen = view->readPixels();
        view->doneCurrent();
    });
    glThread.join();
    if (!view) {
        GTEST_SKIP() << "EGL could not be initialised: no headless GL context here";
    }
    ASSERT_EQ(seen.size(), 8u * 8u * 4u);
    EXPECT_EQ(seen[1], 255);
    EXPECT_FALSE(view->isCurrent());
    ASSERT_TRUE(view->makeCurrent());
    EXPECT_EQ(view->readPixels(), seen);  // the frame survives the hand-over
}

using ClearTest = zeltest::GlFixture;

// A clear colour reads back exactly, both through readPixels and a captured PNG file.
TEST_F(ClearTest, ClearColourReadsBackAndCaptures) {
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Paint the top row blue so the capture's row order shows.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, kHeight - 1, kWidth, 1);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_TRUE(surface->swapBuffers());

    const std::vector<unsigned char> rows = surface->readPixels();
    ASSERT_EQ(rows.size(), static_cast<size_t>(kWidth * kHeight * 4));
    EXPECT_EQ(pixelAt(rows, 0, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(rows, kWidth - 1, kHeight - 1), (std::vector<int>{0, 0, 255, 255}));

    const std::string path = ::testing::TempDir() + "clear_capture.png";
    ASSERT_TRUE(surface->captureToPng(path));
    engine::PngImage image;
    ASSERT_TRUE(engine::PngImage::readFile(path, image));
    EXPECT_EQ(image.width, kWidth);
    EXPECT_EQ(image.height, kHeight);
    EXPECT_EQ(image.rgba, rows);
    std::remove(path.c_str());
}

// A frame whose alpha blending left below 255 is captured opaque, its colours kept.
TEST_F(ClearTest, CaptureIsOpaque) {
    glClearColor(0.25f, 0.5f, 0.0f, 0.3f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(surface->swapBuffers());
    const std::vector<unsigned char> rows = surface->readPixels();
    ASSERT_FALSE(rows.empty());
    ASSERT_LT(rows[3], 255) << "the framebuffer keeps its alpha";

    const std::string path = ::testing::TempDir() + "opaque_capture.png";
    ASSERT_TRUE(surface->captureToPng(path));
    engine::PngImage image;
    ASSERT_TRUE(engine::PngImage::readFile(path, image));
    ASSERT_EQ(image.rgba.size(), rows.size());
    for (size_t i = 0; i < rows.size(); i += 4) {
        ASSERT_EQ(image.rgba[i + 3], 255) << "pixel " << i / 4;
        ASSERT_EQ(image.rgba[i], rows[i]);
        ASSERT_EQ(image.rgba[i + 1], rows[i + 1]);
    }
    std::remove(path.c_str());
}

// Capturing to a place that cannot be written fails with a log line, not a crash.
TEST_F(ClearTest, CaptureToUnwritablePathFails) {
    std::string logged;
    engine::setLogSink([&](const std::string& line) { logged += line; });
    EXPECT_FALSE(surface->captureToPng("/nonexistent-dir/x.png"));
    engine::setLogSink(nullptr);
    EXPECT_NE(logged.find("cannot write /nonexistent-dir/x.png"), std::string::npos);
}

}  // namespace
