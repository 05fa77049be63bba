// The Java activity's native entries, under their JNI names.
#include "engine/jni/EngineActivityNatives.h"

#include "engine/jni/HostGlue.h"
#include "engine/jni/Jni.h"

using engine::HostGlue;
using engine::Jni;

namespace {

// Entries registered by hand (in-process VMs) run without JNI_OnLoad: learn the VM here.
void adoptVm(JNIEnv* env) {
    // Does nothing once a VM is stored, so repeated calls are harmless. If GetJavaVM fails, none
    // is stored and the next call tries again.
    if (Jni::getJavaVM() == nullptr) {
        JavaVM* vm = nullptr;
        if (env->GetJavaVM(&vm) == JNI_OK) {
            Jni::setJavaVM(vm);
        }
    }
}

jboolean toJava(bool value) {
    return value ? JNI_TRUE : JNI_FALSE;
}

}  // namespace

extern "C" {

// Stores the VM first, then tries to record the class loader. The second step may be skipped
// without failing the load, because nativeOnCreate sets the loader again from its own class.
jint JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
    Jni::setJavaVM(vm);
    void* env = nullptr;
    // GetEnv succeeds only on a thread already attached to the VM; any other result leaves the
    // loader unset here.
    if (vm->GetEnv(&env, JNI_VERSION_1_6) == JNI_OK) {
        // Here FindClass uses the loader of the class that loaded this library.
        JNIEnv* jni = static_cast<JNIEnv*>(env);
        jclass activity = Jni::findClass(jni, "org/engine/lib/EngineActivity");
        if (activity != nullptr) {
            Jni::setAppClassLoaderFrom(jni, activity);
            // Only the local reference is dropped; the loader was taken from the class in the call
            // before.
            jni->DeleteLocalRef(activity);
        }
    }
    // The VM refuses the library if it does not support the version returned here, so this is the
    // same one GetEnv was asked for.
    return JNI_VERSION_1_6;
}

void JNICALL Java_org_engine_lib_EngineActivity_nativeSetPaths(JNIEnv* env, jclass /*clazz*/,
                                                               jstring root, jstring writable) {
    // Both Java strings are converted here, so HostGlue receives native text and no JNI
    // references.
    HostGlue::setPaths(Jni::jstringToString(env, root), Jni::jstringToString(env, writable));
}

void JNICALL Java_org_engine_lib_EngineActivity_nativeSetFixedDelta(JNIEnv* /*env*/,
                                                                    jclass /*clazz*/, jboolean on) {
    // Only the value JNI_TRUE switches it on; any other byte counts as off.
    HostGlue::setFixedDelta(on == JNI_TRUE);
}

// The VM and the class loader are set before HostGlue::create, so that app code run during
// creation can already reach Java classes through Jni. The method is static, so `clazz` is the
// activity class itself and its loader is the app's. FindClass on a natively attached thread would
// otherwise see only system classes.
void JNICALL Java_org_engine_lib_EngineActivity_nativeOnCreate(JNIEnv* env, jclass clazz) {
    adoptVm(env);
    Jni::setAppClassLoaderFrom(env, clazz);
    HostGlue::create();
}

jboolean JNICALL Java_org_engine_lib_EngineActivity_nativeInit(JNIEnv* env, jclass /*clazz*/,
                                                               jint width, jint height) {
    // Repeated here for a host that calls this entry without nativeOnCreate. Only the VM is
    // adopted; the class loader is not set on this path.
    adoptVm(env);
    return toJava(HostGlue::init(width, height));
}

jstring JNICALL Java_org_engine_lib_EngineActivity_nativeLaunchReport(JNIEnv* env,
                                                                      jclass /*clazz*/) {
    return Jni::newStringUTF(env, HostGlue::launchReport());
}

// Runs without adopting the VM, so it relies on JNI_OnLoad, nativeOnCreate or nativeInit having
// stored it earlier.
void JNICALL Java_org_engine_lib_EngineActivity_nativeRender(JNIEnv* /*env*/, jclass /*clazz*/) {
    HostGlue::render();
}

// This and the next three lifecycle entries keep no state and check no order: each call goes
// straight to HostGlue, even a repeated one. The Java side decides their sequence.
void JNICALL Java_org_engine_lib_EngineActivity_nativeOnResignActive(JNIEnv* /*env*/,
                                                                     jclass /*clazz*/) {
    HostGlue::resignActive();
}

void JNICALL Java_org_engine_lib_EngineActivity_nativeOnBecomeActive(JNIEnv* /*env*/,
                                                                     jclass /*clazz*/) {
    HostGlue::becomeActive();
}

void JNICALL Java_org_engine_lib_EngineActivity_nativeOnEnterBackground(JNIEnv* /*env*/,
                                                                        jclass /*clazz*/) {
    HostGlue::enterBackground();
}

void JNICALL Java_org_engine_lib_EngineActivity_nativeOnEnterForeground(JNIEnv* /*env*/,
                                                                        jclass /*clazz*/) {
    HostGlue::enterForeground();
}

jboolean JNICALL Java_org_engine_lib_EngineActivity_nativeIsQuitRequested(JNIEnv* /*env*/,
                                                                          jclass /*clazz*/) {
    return toJava(HostGlue::isQuitRequested());
}

jint JNICALL Java_org_engine_lib_EngineActivity_nativeExitCode(JNIEnv* /*env*/, jclass /*clazz*/) {
    return HostGlue::exitCode();
}

jboolean JNICALL Java_org_engine_lib_EngineActivity_nativeCaptureFrame(JNIEnv* env,
                                                                       jclass /*clazz*/,
                                                                       jstring path) {
    return toJava(HostGlue::captureFrame(Jni::jstringToString(env, path)));
}

jint JNICALL Java_org_engine_lib_EngineActivity_nativeErrorCount(JNIEnv* /*env*/,
                                                                 jclass /*clazz*/) {
    return HostGlue::errorCount();
}

jdouble JNICALL Java_org_engine_lib_EngineActivity_nativeRepeatedErrorSeconds(JNIEnv* /*env*/,
                                                                              jclass /*clazz*/) {
    // Seconds and text are fetched by separate calls, each asking HostGlue afresh. They describe
    // the same error only if no frame runs between the two.
    return HostGlue::repeatedError().seconds;
}

jstring JNICALL Java_org_engine_lib_EngineActivity_nativeRepeatedErrorText(JNIEnv* env,
                                                                           jclass /*clazz*/) {
    return Jni::newStringUTF(env, HostGlue::repeatedError().text);
}

jdouble JNICALL Java_org_engine_lib_EngineActivity_nativeAnimationInterval(JNIEnv* /*env*/,
                                                                           jclass /*clazz*/) {
    return HostGlue::animationInterval();
}

void JNICALL Java_org_engine_lib_EngineActivity_nativeEndRun(JNIEnv* /*env*/, jclass /*clazz*/) {
    HostGlue::endRun();
}

jstring JNICALL Java_org_engine_lib_EngineActivity_nativeConfigReport(JNIEnv* env,
                                                                      jclass /*clazz*/) {
    return Jni::newStringUTF(env, HostGlue::configReport());
}

jlong JNICALL Java_org_engine_lib_EngineActivity_nativeFrameCount(JNIEnv* /*env*/,
                                                                  jclass /*clazz*/) {
    // The count is converted to Java's signed 64-bit long.
    return static_cast<jlong>(HostGlue::frameCount());
}

jboolean JNICALL Java_org_engine_lib_EngineActivity_nativeTouch(JNIEnv* /*env*/, jclass /*clazz*/,
                                                                jint action, jint id, jfloat x,
                                                                jfloat y) {
    // Action and id are passed on as the raw Java integers, with no mapping or range check here;
    // the result is HostGlue's own answer.
    return toJava(HostGlue::touch(action, id, x, y));
}

}  // extern "C"
