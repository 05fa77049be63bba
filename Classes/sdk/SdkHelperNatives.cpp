// The Java SdkHelper natives that hand service results to the dispatcher.
#include "sdk/SdkHelperNatives.h"

#include "engine/jni/Jni.h"
#include "sdk/SdkManager.h"

using zelframe::ScriptHandlerType;
using zelframe::SdkManager;
using zelframe::TYPE_RESULT;

extern "C" {

void JNICALL Java_com_tarnwell_zel_SdkHelper_onExcuteResult(JNIEnv* env, jclass /*clazz*/,
                                                            jstring result) {
    try {
        SdkManager::getInstance()->onExecuteResult(TYPE_RESULT,
                                                   engine::Jni::jstringToString(env, result));
    } catch (...) {
        // Out of memory: the result is lost, but no C++ exception may reach the VM.
    }
}

void JNICALL Java_com_tarnwell_zel_SdkHelper_onExcuteHandlerResult(JNIEnv* env, jclass /*clazz*/,
                                                                   jint type, jstring result) {
    try {
        SdkManager::getInstance()->onExecuteResult(static_cast<ScriptHandlerType>(type),
                                                   engine::Jni::jstringToString(env, result));
    } catch (...) {
        // As above.
    }
}

}  // extern "C"
