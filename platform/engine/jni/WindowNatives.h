#pragma once

// The native methods behind the desktop window: the engine activity's window entries and
// org.engine.lib.GameWindow's handle lookup (all static), under their JNI names.

#include <jni.h>

#include "engine/Export.h"

extern "C" {

/// nativeUseWindow(long window) -> boolean: the GL view the launch makes draws into this
/// X11 window instead of a pbuffer; false (logged) for window 0 or once a view exists.
ZEL_EXPORT jboolean JNICALL Java_org_engine_lib_EngineActivity_nativeUseWindow(JNIEnv* env,
                                                                               jclass clazz,
                                                                               jlong window);
/// nativePresent() -> boolean: shows the last frame on the window; true when there is
/// nothing to show (no view, a pbuffer view, no new frame); false when EGL refused.
ZEL_EXPORT jboolean JNICALL Java_org_engine_lib_EngineActivity_nativePresent(JNIEnv* env,
                                                                             jclass clazz);
/// nativeFirstErrorText() -> String: the first script error that escaped; "" when none did.
ZEL_EXPORT jstring JNICALL Java_org_engine_lib_EngineActivity_nativeFirstErrorText(JNIEnv* env,
                                                                                   jclass clazz);
/// nativeWindowHandle(Component c, String jawtLibrary) -> long: the X11 window of the
/// displayable AWT component, through the AWT native interface in `jawtLibrary` (the JDK's
/// libjawt.so); 0, with a log line, when it cannot be had (not X11, not displayable).
ZEL_EXPORT jlong JNICALL Java_org_engine_lib_GameWindow_nativeWindowHandle(JNIEnv* env,
                                                                           jclass clazz,
                                                                           jobject component,
                                                                           jstring jawtLibrary);

}  // extern "C"
