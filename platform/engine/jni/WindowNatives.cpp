// The desktop window's natives: the X11 handle of the host's AWT canvas, and the view on it.
#include "engine/jni/WindowNatives.h"

#include <dlfcn.h>
#include <jawt.h>
#include <jawt_md.h>

#include <string>

#include "engine/core/Log.h"
#include "engine/core/MainLoop.h"
#include "engine/gl/GlSurface.h"
#include "engine/jni/HostGlue.h"
#include "engine/jni/Jni.h"

namespace {

using GetAwt = jboolean(JNICALL*)(JNIEnv*, JAWT*);

// JAWT_GetAWT from the JDK's libjawt, loaded once; null (logged) when it cannot be.
GetAwt awtEntry(const std::string& library) {
    // Only success is remembered: after a failed load the pointer is still null and the next call
    // tries again. Once it is set, the library argument no longer matters.
    static GetAwt entry = nullptr;
    if (entry == nullptr) {
        // Never closed: the AWT keeps it loaded for the process anyway.
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (handle == nullptr) {
            engine::log("window: cannot load %s: %s", library.c_str(), dlerror());
            return nullptr;
        }
        entry = reinterpret_cast<GetAwt>(dlsym(handle, "JAWT_GetAWT"));
        if (entry == nullptr) {
            engine::log("window: %s has no JAWT_GetAWT", library.c_str());
        }
    }
    return entry;
}

jlong windowOf(JNIEnv* env, jobject component, const std::string& library) {
    GetAwt getAwt = awtEntry(library);
    if (getAwt == nullptr || component == nullptr) {
        return 0;
    }
    JAWT awt{};
    // The caller states the version it wants before JAWT_GetAWT fills in the function table.
    awt.version = JAWT_VERSION_1_4;
    if (getAwt(env, &awt) == JNI_FALSE) {
        engine::log("window: the AWT native interface is not available (a headless JDK?)");
        return 0;
    }
    JAWT_DrawingSurface* surface = awt.GetDrawingSurface(env, component);
    if (surface == nullptr) {
        engine::log("window: the component has no drawing surface (not displayable yet?)");
        return 0;
    }
    jlong window = 0;
    const jint lock = surface->Lock(surface);
    // Lock() returns a set of flags, so the error bit is tested by itself; other bits, such as a
    // changed surface, do not prevent the reading.
    if ((lock & JAWT_LOCK_ERROR) == 0) {
        if (JAWT_DrawingSurfaceInfo* info = surface->GetDrawingSurfaceInfo(surface)) {
            const auto* x11 = static_cast<const JAWT_X11DrawingSurfaceInfo*>(info->platformInfo);
            // The drawable is copied out as a number while the surface is locked, because the info
            // structure may be used only until it is freed and the surface unlocked.
            window = x11 != nullptr ? static_cast<jlong>(x11->drawable) : 0;
            surface->FreeDrawingSurfaceInfo(info);
        }
        surface->Unlock(surface);
    }
    // Everything is given back in the reverse order of taking: info, lock, surface. The surface is
    // freed even when locking failed.
    awt.FreeDrawingSurface(surface);
    // Zero stands for every failure, so this also reports a failed lock or missing info.
    if (window == 0) {
        engine::log("window: the component's drawing surface has no X11 window");
    }
    return window;
}

}  // namespace

extern "C" {

jboolean JNICALL Java_org_engine_lib_EngineActivity_nativeUseWindow(JNIEnv* /*env*/,
                                                                    jclass /*clazz*/,
                                                                    jlong window) {
    // An X11 window ID is an unsigned long, while Java can pass it only as a signed long.
    return engine::GlSurface::setWindowTarget(static_cast<unsigned long>(window)) ? JNI_TRUE
                                                                                  : JNI_FALSE;
}

jboolean JNICALL Java_org_engine_lib_EngineActivity_nativePresent(JNIEnv* /*env*/,
                                                                  jclass /*clazz*/) {
    engine::GlSurface* view = engine::MainLoop::getInstance().getGlSurface();
    // Without a view there is nothing to present and that counts as success; false comes only from
    // a present() that failed.
    return view == nullptr || view->present() ? JNI_TRUE : JNI_FALSE;
}

jstring JNICALL Java_org_engine_lib_EngineActivity_nativeFirstErrorText(JNIEnv* env,
                                                                        jclass /*clazz*/) {
    return engine::Jni::newStringUTF(env, engine::HostGlue::firstErrorText());
}

jlong JNICALL Java_org_engine_lib_GameWindow_nativeWindowHandle(JNIEnv* env, jclass /*clazz*/,
                                                                jobject component,
                                                                jstring jawtLibrary) {
    // A null library name arrives as an empty string, since jstringToString() accepts null. Java
    // gets 0 when no window was found.
    return windowOf(env, component, engine::Jni::jstringToString(env, jawtLibrary));
}

}  // extern "C"
