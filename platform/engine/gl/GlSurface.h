#pragma once

#include <string>
#include <vector>

#include "engine/core/MainLoop.h"

namespace engine {

/// The GL view: an OpenGL ES 2.0 context on an off-screen EGL pbuffer (Mesa, headless), or
/// on a desktop window the host owns (EGL on X11) once the host named one.
/// All views of the process share one context, so GL objects outlive any one view.
/// A view is made current on the thread that creates it; to draw from another thread, call
/// makeCurrent() there (the context is current on at most one thread at a time).
class GlSurface {
public:
    /// Bits per channel of the context (class-wide, read when a view is created).
    struct GLContextAttrs {
        int red;
        int green;
        int blue;
        int alpha;
        int depth;
        int stencil;
    };

    /// Sets the attributes later views are created with.
    static void setGLContextAttrs(const GLContextAttrs& attrs);
    /// The attributes views are created with (8/8/8/8, depth 24, stencil 8 by default).
    static GLContextAttrs getGLContextAttrs();

    /// Makes the next view draw into the X11 window `window` (owned by the host) instead of a
    /// pbuffer; views made while another one holds the window get pbuffers. Only before the
    /// first view: false, with a log line, once a context exists, or for window 0.
    static bool setWindowTarget(unsigned long window);
    /// Whether a window was named (views then share the X11 display's context).
    static bool hasWindowTarget();

    /// A view named `viewName` whose frame is width x height times `zoomFactor` device
    /// pixels; (x, y) is kept as its place on the (absent) screen. Made current on the
    /// calling thread. Null, with a log line, when the sizes are not positive or EGL fails.
    /// Owned by the caller.
    static GlSurface* create(const std::string& viewName, float x, float y, float width,
                             float height, float zoomFactor = 1.0f);

    GlSurface(const GlSurface&) = delete;
    GlSurface& operator=(const GlSurface&) = delete;
    ~GlSurface();

    /// The name given at creation.
    const std::string& getViewName() const { return viewName; }
    /// The frame size in device pixels.
    Size getFrameSize() const { return frameSize; }
    /// The zoom factor given at creation.
    float getFrameZoomFactor() const { return zoomFactor; }
    /// The (x, y) given at creation.
    float getViewX() const { return viewX; }
    /// The (x, y) given at creation.
    float getViewY() const { return viewY; }

    /// Sets the design size the scene is laid out in; the frame shows it stretched to fit.
    /// Non-positive sizes are refused (logged).
    void setDesignResolutionSize(float width, float height);
    /// The design size (the creation width and height until set).
    Size getDesignSize() const { return designSize; }
    /// Device pixels per design unit, horizontally.
    float getScaleX() const { return scaleX; }
    /// Device pixels per design unit, vertically.
    float getScaleY() const { return scaleY; }

    /// Makes the shared context current on this thread with this view; false (logged) when
    /// EGL refuses, e.g. while the context is current on another thread.
    bool makeCurrent();
    /// Releases the context from the calling thread (so another thread may make it current).
    void doneCurrent();
    /// Whether this view and the context are current on the calling thread.
    bool isCurrent() const;
    /// Ends the frame: a pbuffer finishes the GL work (it has no front buffer to show); a
    /// window view flushes and keeps the frame in its back buffer, readable, until present().
    bool swapBuffers();
    /// Shows the frame that swapBuffers() ended on the window; true without one to show
    /// (and always for a pbuffer); false (logged) when EGL refuses.
    bool present();
    /// Whether this view draws into the host's window.
    bool isOnWindow() const { return onWindow; }
    /// The frame's pixels, RGBA8, rows top-down; empty when it cannot be read.
    std::vector<unsigned char> readPixels();
    /// Writes the current frame as a PNG file of opaque pixels (alpha 255, as a screen
    /// shows the frame; the colour channels as they are); false (logged) on failure.
    bool captureToPng(const std::string& path);

private:
    GlSurface() = default;

    std::string viewName;
    float viewX = 0.0f;
    float viewY = 0.0f;
    float zoomFactor = 1.0f;
    Size frameSize;
    Size designSize;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    void* surface = nullptr;
    bool onWindow = false;
    bool framePending = false;
};

}  // namespace engine
