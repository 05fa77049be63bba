// The device questions the engine asks its Java activity.
#include "engine/jni/Device.h"

#include "engine/jni/Jni.h"

namespace engine {

// The answer counts only when no exception was thrown, because the value a JNI call returns after
// a throw means nothing.
bool Device::hasNotchInScreen() {
    JniMethodInfo info;
    if (!Jni::getStaticMethodInfo(info, kActivityClass, "hasNotchInScreen", "()Z")) {
        return false;
    }
    const jboolean answer = info.env->CallStaticBooleanMethod(info.classID, info.methodID);
    const bool thrown = Jni::clearException(info.env, "EngineActivity.hasNotchInScreen");
    Jni::release(info);
    return !thrown && answer == JNI_TRUE;
}

Size Device::getNotchSize() {
    Size size;
    JniMethodInfo info;
    if (!Jni::getStaticMethodInfo(info, kActivityClass, "getNotchSize", "()[I")) {
        return size;
    }
    // A copy of the environment pointer, so the calls after the release do not go through `info`.
    JNIEnv* env = info.env;
    auto array = static_cast<jintArray>(env->CallStaticObjectMethod(info.classID, info.methodID));
    // The exception is cleared before the array is touched, since GetArrayLength must not be
    // called with one pending.
    const bool thrown = Jni::clearException(env, "EngineActivity.getNotchSize");
    Jni::release(info);
    if (thrown || array == nullptr) {
        return size;
    }
    // The length check keeps GetIntArrayRegion within bounds, where it would otherwise throw.
    // Height comes first: {80, 200} gives height 80 and width 200, and elements after the second
    // are ignored.
    if (env->GetArrayLength(array) >= 2) {
        jint values[2] = {0, 0};
        env->GetIntArrayRegion(array, 0, 2, values);
        size.height = static_cast<float>(values[0]);
        size.width = static_cast<float>(values[1]);
    }
    env->DeleteLocalRef(array);
    return size;
}

std::string Device::getNetworkStatus() {
    JniMethodInfo info;
    if (!Jni::getStaticMethodInfo(info, kActivityClass, "getNetworkStatus",
                                  "()Ljava/lang/String;")) {
        return "none";
    }
    JNIEnv* env = info.env;
    auto text = static_cast<jstring>(env->CallStaticObjectMethod(info.classID, info.methodID));
    const bool thrown = Jni::clearException(env, "EngineActivity.getNetworkStatus");
    Jni::release(info);
    if (thrown || text == nullptr) {
        return "none";
    }
    const std::string status = Jni::jstringToString(env, text);
    env->DeleteLocalRef(text);
    // The match is exact and case-sensitive: "wifi" passes through, while "WIFI" or an empty
    // answer becomes "none".
    return status == "wifi" || status == "mobile" ? status : "none";
}

}  // namespace engine
