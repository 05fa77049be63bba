// The GL view on a host's X11 window: drawn frames stay readable in the back buffer until
// present() shows them, the window is taken by one view at a time, and it can only be named
// before the first view.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "engine/gl/GlSurface.h"
#include "window/XServer.h"

namespace {

using engine::GlSurface;

// Clears the current view to pure red and ends the frame.
void drawRed(GlSurface& view) {
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(view.swapBuffers());
}

bool allRed(const std::vector<unsigned char>& rgb) {
    for (size_t i = 0; i < rgb.size(); i += 3) {
        if (rgb[i] != 255 || rgb[i + 1] != 0 || rgb[i + 2] != 0) {
            return false;
        }
    }
    return !rgb.empty();
}

}  // namespace

// A frame on the window is readable (for --shots) after swapBuffers() and shown on the
// window only by present(); a second view made meanwhile gets a pbuffer.
TEST(GlWindowTest, FrameIsShownByPresent) {
    zeltest::XServer x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start (./zel deps installs it)";
    ::setenv("DISPLAY", x.displayName().c_str(), 1);
    const Window window = x.otherWindow(64, 48);
    ASSERT_TRUE(GlSurface::setWindowTarget(window));
    std::unique_ptr<GlSurface> view(GlSurface::create("window", 0, 0, 64, 48));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isOnWindow());

    drawRed(*view);
    const std::vector<unsigned char> frame = view->readPixels();
    ASSERT_EQ(frame.size(), 64u * 48u * 4u);
    EXPECT_EQ(frame[0], 255);
    EXPECT_EQ(frame[1], 0);
    int width = 0;
    int height = 0;
    EXPECT_FALSE(allRed(x.rgb(window, &width, &height))) << "shown before present()";
    ASSERT_TRUE(view->present());
    // The frame reaches the server on EGL's own connection: wait until the server shows it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!allRed(x.rgb(window, &width, &height)) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(allRed(x.rgb(window, &width, &height)));
    EXPECT_EQ(width, 64);
    EXPECT_TRUE(view->present()) << "nothing new to show is no failure";

    std::unique_ptr<GlSurface> second(GlSurface::create("second", 0, 0, 16, 16));
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->isOnWindow());
    EXPECT_TRUE(second->present());
}

// The window must be named before any view exists, and window 0 is no window.
TEST(GlWindowTest, WindowIsNamedBeforeTheFirstView) {
    zeltest::XServer x;
    ASSERT_TRUE(x.ready());
    ::setenv("DISPLAY", x.displayName().c_str(), 1);
    EXPECT_FALSE(GlSurface::setWindowTarget(0));
    EXPECT_FALSE(GlSurface::hasWindowTarget());
    std::unique_ptr<GlSurface> pbuffer(GlSurface::create("pbuffer", 0, 0, 8, 8));
    ASSERT_TRUE(pbuffer);
    EXPECT_FALSE(pbuffer->isOnWindow());
    EXPECT_FALSE(GlSurface::setWindowTarget(x.otherWindow(8, 8)));
    EXPECT_FALSE(GlSurface::hasWindowTarget());
}
