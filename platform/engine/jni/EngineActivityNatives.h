#pragma once

// The native methods of org.engine.lib.EngineActivity (all static), under their JNI names.

#include <jni.h>

#include "engine/Export.h"

extern "C" {

/// JNI_OnLoad: keeps the VM and the app's class loader; JNI 1.6.
ZEL_EXPORT jint JNI_OnLoad(JavaVM* vm, void* reserved);

/// nativeSetPaths(String root, String writable): the resource root and writable directory.
ZEL_EXPORT void JNICALL Java_org_engine_lib_EngineActivity_nativeSetPaths(JNIEnv* env, jclass clazz,
                                                                          jstring root,
                                                                          jstring writable);
/// nativeSetFixedDelta(boolean): frame deltas of exactly the frame interval.
ZEL_EXPORT void JNICALL Java_org_engine_lib_EngineActivity_nativeSetFixedDelta(JNIEnv* env,
                                                                               jclass clazz,
                                                                               jboolean on);
/// nativeOnCreate(): the start-up hook and the GL context attributes (once).
ZEL_EXPORT void JNICALL Java_org_engine_lib_EngineActivity_nativeOnCreate(JNIEnv* env,
                                                                          jclass clazz);
/// nativeInit(int width, int height) -> boolean: GL view when sized, then the launch.
ZEL_EXPORT jboolean JNICALL Java_org_engine_lib_EngineActivity_nativeInit(JNIEnv* env, jclass clazz,
                                                                          jint width, jint height);
/// nativeLaunchReport() -> String: why the launch ran no script; "" when one ran.
ZEL_EXPORT jstring JNICALL Java_org_engine_lib_EngineActivity_nativeLaunchReport(JNIEnv* env,
                                                                                 jclass clazz);
/// nativeRender(): one frame.
ZEL_EXPORT void JNICALL Java_org_engine_lib_EngineActivity_nativeRender(JNIEnv* env, jclass clazz);
/// nativeOnResignActive(): will resign active.
ZEL_EXPORT void JNICALL Java_org_engine_lib_EngineActivity_nativeOnResignActive(JNIEnv* env,
                                                                                jclass clazz);
/// nativeOnBecomeActive(): did become active.
ZEL_EXPORT void JNICALL Java_org_engine_lib_EngineActivity_nativeOnBecomeActive(JNIEnv* env,
                                                                                jclass clazz);
/// nativeOnEnterBackground(): entered the background.
ZEL_EXPORT void JNICALL Java_org_engine_lib_EngineActivity_nativeOnEnterBackground(JNIEnv* env,
                                                                                   jclass clazz);
/// nativeOnEnterForeground(): will enter the foreground.
ZEL_EXPORT void JNICALL Java_org_engine_lib_EngineActivity_nativeOnEnterForeground(JNIEnv* env,
                                                                                   jclass clazz);
/// nativeIsQuitRequested() -> boolean.
ZEL_EXPORT jboolean JNICALL Java_org_engine_lib_EngineActivity_nativeIsQuitRequested(JNIEnv* env,
                                                                                     jclass clazz);
/// nativeExitCode() -> int.
ZEL_EXPORT jint JNICALL Java_org_engine_lib_EngineActivity_nativeExitCode(JNIEnv* env,
                                                                          jclass clazz);
/// nativeCaptureFrame(String path) -> boolean.
ZEL_EXPORT jboolean JNICALL Java_org_engine_lib_EngineActivity_nativeCaptureFrame(JNIEnv* env,
                                                                                  jclass clazz,
                                                                                  jstring path);
/// nativeErrorCount() -> int: script errors that escaped their handlers.
ZEL_EXPORT jint JNICALL Java_org_engine_lib_EngineActivity_nativeErrorCount(JNIEnv* env,
                                                                            jclass clazz);
/// nativeRepeatedErrorSeconds() -> double: how long (frames times their interval) the error
/// that escaped in every one of the latest frames has done so; 0 when the last had none.
ZEL_EXPORT jdouble JNICALL
Java_org_engine_lib_EngineActivity_nativeRepeatedErrorSeconds(JNIEnv* env, jclass clazz);
/// nativeRepeatedErrorText() -> String: that error's first line; "" when none.
ZEL_EXPORT jstring JNICALL Java_org_engine_lib_EngineActivity_nativeRepeatedErrorText(JNIEnv* env,
                                                                                      jclass clazz);
/// nativeAnimationInterval() -> double: seconds between frames.
ZEL_EXPORT jdouble JNICALL Java_org_engine_lib_EngineActivity_nativeAnimationInterval(JNIEnv* env,
                                                                                      jclass clazz);
/// nativeEndRun(): the run ends (repeated script errors are reported).
ZEL_EXPORT void JNICALL Java_org_engine_lib_EngineActivity_nativeEndRun(JNIEnv* env, jclass clazz);
/// nativeConfigReport() -> String: the warnings about the launch configuration, one a line;
/// "" when none. Reads the configuration when nothing did yet (asked before the launch).
ZEL_EXPORT jstring JNICALL Java_org_engine_lib_EngineActivity_nativeConfigReport(JNIEnv* env,
                                                                                 jclass clazz);
/// nativeFrameCount() -> long: frames the engine ran.
ZEL_EXPORT jlong JNICALL Java_org_engine_lib_EngineActivity_nativeFrameCount(JNIEnv* env,
                                                                             jclass clazz);
/// nativeTouch(int action, int id, float x, float y) -> boolean: one touch of the view.
ZEL_EXPORT jboolean JNICALL Java_org_engine_lib_EngineActivity_nativeTouch(JNIEnv* env,
                                                                           jclass clazz,
                                                                           jint action, jint id,
                                                                           jfloat x, jfloat y);

}  // extern "C"
