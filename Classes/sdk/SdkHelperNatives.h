#pragma once

// The static natives of com.tarnwell.zel.SdkHelper, under their JNI names. Callable on any
// Java thread: each hands the result text to the dispatcher's main-thread queue.

#include <jni.h>

#include "engine/Export.h"

extern "C" {

/// onExcuteResult(String): a result for the TYPE_RESULT handler.
ZEL_EXPORT void JNICALL Java_com_tarnwell_zel_SdkHelper_onExcuteResult(JNIEnv* env, jclass clazz,
                                                                       jstring result);
/// onExcuteHandlerResult(int, String): a result for the handler of `type`.
ZEL_EXPORT void JNICALL Java_com_tarnwell_zel_SdkHelper_onExcuteHandlerResult(JNIEnv* env,
                                                                              jclass clazz,
                                                                              jint type,
                                                                              jstring result);

}  // extern "C"
