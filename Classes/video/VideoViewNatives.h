#pragma once

// The static natives of org.engine.lib.ZelVideoViewHelper, under their JNI names. The Java
// side calls them on the GL (main) thread; the listeners run on that same call.

#include <jni.h>

#include "engine/Export.h"

extern "C" {

/// nativeExecuteVideoCallback(int, int, int): the video event listener of the widget
/// registered under `index` gets (widget, event, argument); nothing for an unknown index.
ZEL_EXPORT void JNICALL Java_org_engine_lib_ZelVideoViewHelper_nativeExecuteVideoCallback(
    JNIEnv* env, jclass clazz, jint index, jint event, jint argument);
/// nativeExecuteChatCallback(int, String, String): the chat event listener of the widget
/// registered under `index` gets (widget, first, second) as UTF-8 (null as ""); nothing for
/// an unknown index or a widget without a listener.
ZEL_EXPORT void JNICALL Java_org_engine_lib_ZelVideoViewHelper_nativeExecuteChatCallback(
    JNIEnv* env, jclass clazz, jint index, jstring first, jstring second);

}  // extern "C"
