#include "sdk/JavaCall.h"

#include "engine/core/Log.h"

namespace sdk {

JavaCall::JavaCall(const char* classPath, const char* method, const char* descriptor)
    : method_(method) {
    found_ = engine::Jni::getStaticMethodInfo(info_, classPath, method, descriptor);
}

JavaCall::~JavaCall() {
    if (info_.env != nullptr) {
        for (jobject local : locals_) {
            info_.env->DeleteLocalRef(local);
        }
    }
    engine::Jni::release(info_);
}

jvalue JavaCall::text(const std::string& value) {
    jvalue v{};
    if (found_) {
        v.l = engine::Jni::newStringUTF(info_.env, value);
        locals_.push_back(v.l);
    }
    return v;
}

jvalue JavaCall::integer(int value) {
    jvalue v{};
    v.i = value;
    return v;
}

jvalue JavaCall::boolean(bool value) {
    jvalue v{};
    v.z = value ? JNI_TRUE : JNI_FALSE;
    return v;
}

jvalue JavaCall::real(float value) {
    jvalue v{};
    v.f = value;
    return v;
}

jvalue JavaCall::number(double value) {
    jvalue v{};
    v.d = value;
    return v;
}

// True when the call went through. Only the method's name is logged: the exception's own
// text may carry the arguments (account names, passwords, codes).
bool JavaCall::finish() {
    if (engine::Jni::clearException(info_.env)) {
        engine::log("java method %s threw", method_);
        return false;
    }
    return true;
}

bool JavaCall::callVoid(std::initializer_list<jvalue> args) {
    if (!found_) {
        return false;
    }
    info_.env->CallStaticVoidMethodA(info_.classID, info_.methodID, args.begin());
    return finish();
}

bool JavaCall::callBoolean(bool fallback, std::initializer_list<jvalue> args) {
    if (!found_) {
        return fallback;
    }
    const jboolean result =
        info_.env->CallStaticBooleanMethodA(info_.classID, info_.methodID, args.begin());
    return finish() ? result == JNI_TRUE : fallback;
}

int JavaCall::callInt(int fallback, std::initializer_list<jvalue> args) {
    if (!found_) {
        return fallback;
    }
    const jint result =
        info_.env->CallStaticIntMethodA(info_.classID, info_.methodID, args.begin());
    return finish() ? result : fallback;
}

std::optional<std::string> JavaCall::callString(std::initializer_list<jvalue> args) {
    if (!found_) {
        return std::nullopt;
    }
    jobject result =
        info_.env->CallStaticObjectMethodA(info_.classID, info_.methodID, args.begin());
    if (!finish() || result == nullptr) {
        return std::nullopt;
    }
    std::string text = engine::Jni::jstringToString(info_.env, static_cast<jstring>(result));
    info_.env->DeleteLocalRef(result);
    return text;
}

}  // namespace sdk
