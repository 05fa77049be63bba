// The GL view: an OpenGL ES 2.0 context on a headless EGL pbuffer or on the host's X11 window.
#include "engine/gl/GlSurface.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/core/Log.h"
#include "engine/gl/GlStateCache.h"
#include "engine/gl/PngImage.h"
#include "engine/gl/ProgramCache.h"

namespace engine {

namespace {

// Largest frame edge accepted; keeps a bad size from asking the driver for gigabytes.
constexpr float kMaxFrameEdge = 16384.0f;

// EGL state shared by all views of the process. attrs holds what the next context should have,
// contextAttrs what the existing one was made with; ensureContext() compares the two to decide
// whether the context must be replaced.
struct SharedEgl {
    std::mutex mutex;
    GlSurface::GLContextAttrs attrs{8, 8, 8, 8, 24, 8};
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;
    GlSurface::GLContextAttrs contextAttrs{0, 0, 0, 0, 0, 0};
    // While this is above zero the context is not replaced, since the views' surfaces were made
    // for its config.
    int liveSurfaces = 0;
    // The host's X11 window (0: none) and whether a view draws into it now.
    unsigned long window = 0;
    bool windowTaken = false;
};

SharedEgl& shared() {
    // Never destroyed: views may be deleted by other static destructors.
    static SharedEgl* instance = new SharedEgl();
    return *instance;
}

bool sameAttrs(const GlSurface::GLContextAttrs& a, const GlSurface::GLContextAttrs& b) {
    // Comparing bytes works because the struct is six ints with no padding between them.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Looks for the name as a whole word in the space-separated list. Searching for EGL_EXT_platform
// inside EGL_EXT_platform_x11 finds the text, but the character after it is an underscore, so the
// match is rejected and the search goes on one character later.
bool hasClientExtension(const char* name) {
    // Asking without a display returns the client extensions, which can be read before any display
    // is open. An EGL without them returns null.
    const char* list = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (list == nullptr) {
        return false;
    }
    const size_t length = std::strlen(name);
    for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + 1, name)) {
        // The comparison with the start of the list comes first, so p[-1] is not read before the
        // string begins.
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[length] == '\0' || p[length] == ' ';
        if (startOk && endOk) {
            return true;
        }
    }
    return false;
}

// A display returned from here is already initialised. A missing entry point and a failed
// initialisation both give EGL_NO_DISPLAY, so callers need one check.
EGLDisplay getPlatformDisplay(EGLenum platform) {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display = getPlatformDisplay(platform, EGL_DEFAULT_DISPLAY, nullptr);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr) == EGL_TRUE) {
        return display;
    }
    return EGL_NO_DISPLAY;
}

// The X server named by DISPLAY: the host's window lives there.
EGLDisplay openWindowDisplay() {
    if (!hasClientExtension("EGL_EXT_platform_x11") &&
        !hasClientExtension("EGL_KHR_platform_x11")) {
        log("GlSurface: this EGL cannot draw on X11 windows");
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_X11_KHR);
    if (display == EGL_NO_DISPLAY) {
        const char* name = std::getenv("DISPLAY");
        log("GlSurface: cannot open the X display %s for the window (0x%04X)",
            name != nullptr ? name : "(DISPLAY unset)", eglGetError());
    }
    return display;
}

EGLDisplay openDisplay(const SharedEgl& egl) {
    // With a window named there is no fallback to another display, because the window can be
    // reached only through its X server.
    if (egl.window != 0) {
        return openWindowDisplay();
    }
    // Mesa's surfaceless platform needs no window system at all.
    if (hasClientExtension("EGL_MESA_platform_surfaceless")) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA);
        if (display != EGL_NO_DISPLAY) {
            return display;
        }
        log("GlSurface: surfaceless EGL display failed (0x%04X), trying the default one",
            eglGetError());
    }
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        // The last argument 0 keeps a value the user has already set. This has to happen before
        // eglGetDisplay, where Mesa looks at the variable to choose its platform.
        setenv("EGL_PLATFORM", "surfaceless", 0);
    }
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
        log("GlSurface: no EGL display could be initialised (0x%04X)", eglGetError());
        return EGL_NO_DISPLAY;
    }
    return display;
}

// Caller holds the mutex.
bool ensureContext(SharedEgl& egl) {
    // An existing context is reused when its attributes still match, or when live views depend on
    // it. Otherwise it is torn down here and a new one is built below on the same display.
    if (egl.context != EGL_NO_CONTEXT) {
        if (sameAttrs(egl.contextAttrs, egl.attrs)) {
            return true;
        }
        if (egl.liveSurfaces > 0) {
            log("GlSurface: context attributes changed while a view exists; keeping the old ones");
            return true;
        }
        // Objects of the old context must not be deleted by name in the new one.
        eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        ProgramCache::getInstance().clear();
        GlStateCache::getInstance().invalidate();
        eglDestroyContext(egl.display, egl.context);
        egl.context = EGL_NO_CONTEXT;
    }
    if (egl.display == EGL_NO_DISPLAY) {
        egl.display = openDisplay(egl);
        if (egl.display == EGL_NO_DISPLAY) {
            return false;
        }
    }
    const GlSurface::GLContextAttrs& a = egl.attrs;
    // With a window, pbuffers are welcome but not required.
    const EGLint surfaceKinds[] = {
        egl.window != 0 ? EGL_WINDOW_BIT | EGL_PBUFFER_BIT : EGL_PBUFFER_BIT,
        egl.window != 0 ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT};
    EGLint count = 0;
    // With a window, the first pass asks for a config that serves both windows and pbuffers, and
    // the second settles for windows alone. Without a window both passes ask for pbuffers.
    for (EGLint kind : surfaceKinds) {
        const EGLint configAttribs[] = {
            EGL_SURFACE_TYPE, kind,    EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
            EGL_RED_SIZE,     a.red,   EGL_GREEN_SIZE,      a.green,
            EGL_BLUE_SIZE,    a.blue,  EGL_ALPHA_SIZE,      a.alpha,
            EGL_DEPTH_SIZE,   a.depth, EGL_STENCIL_SIZE,    a.stencil,
            EGL_NONE};
        // eglChooseConfig can succeed and still match nothing, so the count is checked too. The
        // colour, depth and stencil sizes are minimums, so the chosen config may have more bits
        // than asked for.
        if (eglChooseConfig(egl.display, configAttribs, &egl.config, 1, &count) == EGL_TRUE &&
            count >= 1) {
            break;
        }
        count = 0;
    }
    if (count < 1) {
        log("GlSurface: no EGL config for RGBA %d/%d/%d/%d depth %d stencil %d", a.red, a.green,
            a.blue, a.alpha, a.depth, a.stencil);
        return false;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    egl.context = eglCreateContext(egl.display, egl.config, EGL_NO_CONTEXT, contextAttribs);
    if (egl.context == EGL_NO_CONTEXT) {
        log("GlSurface: cannot create an OpenGL ES 2.0 context (0x%04X)", eglGetError());
        return false;
    }
    // Recorded only after the context exists, so a failed attempt does not pass for a context with
    // these attributes.
    egl.contextAttrs = egl.attrs;
    // A new context starts with default GL state, so whatever the cache remembers no longer holds.
    GlStateCache::getInstance().invalidate();
    return true;
}

// The surface of a new view: the host's window when it is free, else a pbuffer. Caller holds
// the mutex.
EGLSurface createSurface(SharedEgl& egl, EGLint width, EGLint height, bool* onWindow) {
    *onWindow = false;
    // One view at a time holds the window. Views made meanwhile get pbuffers, and the window is
    // free again once its holder is destroyed.
    if (egl.window != 0 && !egl.windowTaken) {
        auto createWindowSurface = reinterpret_cast<PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC>(
            eglGetProcAddress("eglCreatePlatformWindowSurfaceEXT"));
        unsigned long window = egl.window;  // the X11 platform takes a pointer to the Window
        EGLSurface surface = createWindowSurface != nullptr
                                 ? createWindowSurface(egl.display, egl.config, &window, nullptr)
                                 : EGL_NO_SURFACE;
        // A failure on the window is reported to the caller and not covered up with a pbuffer,
        // which would leave the host's window blank.
        if (surface == EGL_NO_SURFACE) {
            log("GlSurface: cannot draw on the window 0x%lx (0x%04X)", egl.window, eglGetError());
            return EGL_NO_SURFACE;
        }
        egl.windowTaken = true;
        *onWindow = true;
        return surface;
    }
    const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(egl.display, egl.config, surfaceAttribs);
    if (surface == EGL_NO_SURFACE) {
        log("GlSurface: cannot create a %dx%d pbuffer (0x%04X)", width, height, eglGetError());
    }
    return surface;
}

}  // namespace

// The window has to be known before the display is opened and the config chosen, since both depend
// on it. The context outlives the views, so deleting all of them does not make a new call succeed.
bool GlSurface::setWindowTarget(unsigned long window) {
    SharedEgl& egl = shared();
    std::lock_guard<std::mutex> lock(egl.mutex);
    if (window == 0 || egl.context != EGL_NO_CONTEXT) {
        log("GlSurface: window 0x%lx refused: %s", window,
            window == 0 ? "no window" : "views exist already");
        return false;
    }
    // A display can be open without a context when an earlier create() failed after opening it.
    // Resetting it makes ensureContext() open the X11 one.
    if (egl.display != EGL_NO_DISPLAY) {
        eglTerminate(egl.display);  // the surfaceless display cannot reach the window
        egl.display = EGL_NO_DISPLAY;
    }
    egl.window = window;
    return true;
}

bool GlSurface::hasWindowTarget() {
    SharedEgl& egl = shared();
    std::lock_guard<std::mutex> lock(egl.mutex);
    return egl.window != 0;
}

void GlSurface::setGLContextAttrs(const GLContextAttrs& attrs) {
    SharedEgl& egl = shared();
    std::lock_guard<std::mutex> lock(egl.mutex);
    // This only stores the values. They take effect at the next create(), and only if no view is
    // alive or no context exists yet.
    egl.attrs = attrs;
}

GlSurface::GLContextAttrs GlSurface::getGLContextAttrs() {
    SharedEgl& egl = shared();
    std::lock_guard<std::mutex> lock(egl.mutex);
    return egl.attrs;
}

GlSurface* GlSurface::create(const std::string& viewName, float x, float y, float width,
                             float height, float zoomFactor) {
    // The frame is rounded to whole pixels: 320x480 at zoom 1.5 gives 480x720, while the design
    // size stays 320x480.
    const float pixelWidth = std::round(width * zoomFactor);
    const float pixelHeight = std::round(height * zoomFactor);
    // The negated comparisons also reject NaN, which fails every ordered comparison. A width of
    // 0.4 at zoom 1 rounds to 0 pixels and is refused, and the upper limit catches infinity.
    if (!(width > 0.0f) || !(height > 0.0f) || !(zoomFactor > 0.0f) || !(pixelWidth >= 1.0f) ||
        !(pixelHeight >= 1.0f) || pixelWidth > kMaxFrameEdge || pixelHeight > kMaxFrameEdge) {
        log("GlSurface: cannot create view \"%s\" of %gx%g at zoom %g", viewName.c_str(),
            static_cast<double>(width), static_cast<double>(height),
            static_cast<double>(zoomFactor));
        return nullptr;
    }
    SharedEgl& egl = shared();
    // The lock is held to the end, so two threads cannot both create the context or both take the
    // window.
    std::lock_guard<std::mutex> lock(egl.mutex);
    if (!ensureContext(egl)) {
        return nullptr;
    }
    bool onWindow = false;
    EGLSurface surface = createSurface(egl, static_cast<EGLint>(pixelWidth),
                                       static_cast<EGLint>(pixelHeight), &onWindow);
    if (surface == EGL_NO_SURFACE) {
        return nullptr;
    }
    auto* view = new GlSurface();
    view->viewName = viewName;
    view->viewX = x;
    view->viewY = y;
    view->zoomFactor = zoomFactor;
    view->frameSize = Size{pixelWidth, pixelHeight};
    view->surface = surface;
    view->onWindow = onWindow;
    ++egl.liveSurfaces;
    // This must follow the assignment of frameSize, which it divides by the design size to get the
    // scales.
    view->setDesignResolutionSize(width, height);
    // A failure here does not undo the view. It is still returned, and makeCurrent() can be tried
    // later or on another thread.
    if (eglMakeCurrent(egl.display, surface, surface, egl.context) != EGL_TRUE) {
        log("GlSurface: view \"%s\" created but not current here (0x%04X)", viewName.c_str(),
            eglGetError());
    } else if (onWindow) {
        // The swap interval applies to the surface that is current, so it can be set only after
        // eglMakeCurrent has succeeded.
        eglSwapInterval(egl.display, 0);  // the host paces the frames, not the display
    }
    return view;
}

GlSurface::~GlSurface() {
    SharedEgl& egl = shared();
    std::lock_guard<std::mutex> lock(egl.mutex);
    // EGL puts off destroying a surface for as long as it is current, so it is released first.
    // isCurrent() takes no lock, which is why it can be called while the mutex is held. The
    // context itself is kept for other and later views.
    if (isCurrent()) {
        eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroySurface(egl.display, static_cast<EGLSurface>(surface));
    --egl.liveSurfaces;
    if (onWindow) {
        egl.windowTaken = false;
    }
}

void GlSurface::setDesignResolutionSize(float width, float height) {
    if (!(width > 0.0f) || !(height > 0.0f) || !std::isfinite(width) || !std::isfinite(height)) {
        log("GlSurface: design size %gx%g refused", static_cast<double>(width),
            static_cast<double>(height));
        return;
    }
    designSize = Size{width, height};
    // The two scales are independent, so the picture may be stretched: a 480x720 frame with a
    // 240x720 design gives 2 across and 1 down.
    scaleX = frameSize.width / width;
    scaleY = frameSize.height / height;
}

// Views share one context, so comparing contexts is not enough: the draw surface tells which view
// is current on this thread.
bool GlSurface::isCurrent() const {
    SharedEgl& egl = shared();
    return egl.context != EGL_NO_CONTEXT && eglGetCurrentContext() == egl.context &&
           eglGetCurrentSurface(EGL_DRAW) == static_cast<EGLSurface>(surface);
}

bool GlSurface::makeCurrent() {
    // Returning early matters because eglMakeCurrent flushes the context's pending work, and
    // swapBuffers(), present() and readPixels() all come through here.
    if (isCurrent()) {
        return true;
    }
    SharedEgl& egl = shared();
    if (eglMakeCurrent(egl.display, static_cast<EGLSurface>(surface),
                       static_cast<EGLSurface>(surface), egl.context) != EGL_TRUE) {
        log("GlSurface: cannot make view \"%s\" current (0x%04X)", viewName.c_str(), eglGetError());
        return false;
    }
    return true;
}

void GlSurface::doneCurrent() {
    // When another view is current on this thread nothing happens, so its binding is not taken
    // away.
    if (isCurrent()) {
        eglMakeCurrent(shared().display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
}

bool GlSurface::swapBuffers() {
    if (!makeCurrent()) {
        return false;
    }
    if (onWindow) {
        // Shown by present(), so the host can still capture the frame from the back buffer.
        glFlush();
        framePending = true;
        return true;
    }
    // A pbuffer has a single buffer: finishing the frame is all a swap can mean here.
    glFinish();
    return true;
}

bool GlSurface::present() {
    if (!onWindow || !framePending) {
        return true;
    }
    // Cleared before the attempt, so a frame that fails to show is not tried again; the next
    // swapBuffers() sets it anew.
    framePending = false;
    if (!makeCurrent()) {
        return false;
    }
    // By default the back buffer's contents are undefined after a swap, so a frame must be read or
    // captured between swapBuffers() and present().
    if (eglSwapBuffers(shared().display, static_cast<EGLSurface>(surface)) != EGL_TRUE) {
        log("GlSurface: cannot show the frame on the window (0x%04X)", eglGetError());
        return false;
    }
    return true;
}

std::vector<unsigned char> GlSurface::readPixels() {
    std::vector<unsigned char> rows;
    if (!makeCurrent()) {
        return rows;
    }
    const auto width = static_cast<size_t>(frameSize.width);
    const auto height = static_cast<size_t>(frameSize.height);
    const size_t stride = width * 4;
    // Four bytes per pixel: a 480x720 frame has a stride of 1920 bytes and takes 1,382,400 in all.
    std::vector<unsigned char> pixels(stride * height);
    // An alignment of 1 makes GL write rows without padding, as the stride computed above expects.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels.data());
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        log("GlSurface: glReadPixels failed (0x%04X)", error);
        return rows;
    }
    // GL reads bottom-up; pictures are stored top-down.
    rows.resize(pixels.size());
    // In a frame 720 rows high, output row 0 comes from GL row 719 and output row 719 from GL row
    // 0.
    for (size_t y = 0; y < height; ++y) {
        std::memcpy(&rows[y * stride], &pixels[(height - 1 - y) * stride], stride);
    }
    return rows;
}

bool GlSurface::captureToPng(const std::string& path) {
    PngImage image;
    image.rgba = readPixels();
    // An empty result is how readPixels() reports failure, and it has already logged the reason.
    if (image.rgba.empty()) {
        return false;
    }
    // The framebuffer keeps the alpha that blending left; no screen shows it.
    for (size_t i = 3; i < image.rgba.size(); i += 4) {
        image.rgba[i] = 255;
    }
    image.width = static_cast<int>(frameSize.width);
    image.height = static_cast<int>(frameSize.height);
    std::string error;
    if (!image.writeFile(path, &error)) {
        log("GlSurface: cannot write %s: %s", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace engine
