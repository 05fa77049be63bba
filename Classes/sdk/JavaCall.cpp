// One static Java call with its method looked up and its local references released.
#include "sdk/JavaCall.h"

#include "engine/core/Log.h"

namespace zelframe {

namespace sdk {

// Makes a static Java call in three steps: the constructor looks the method up, the argument
// builders wrap C++ values as jvalues, and a call method passes them on and lets finish check for
// an exception. Strings made by text stay referenced until the destructor runs, so the object must
// outlive their use. The method name is kept as a bare pointer and must live as long as the
// object.
JavaCall::JavaCall(const char* classPath, const char* method, const char* descriptor)
    : methodName(method) {
    methodFound = engine::Jni::getStaticMethodInfo(info, classPath, method, descriptor);
}

JavaCall::~JavaCall() {
    if (info.env != nullptr) {
        for (jobject local : locals) {
            info.env->DeleteLocalRef(local);
        }
    }
    engine::Jni::release(info);
}

jvalue JavaCall::text(const std::string& value) {
    jvalue v{};
    if (methodFound) {
        v.l = engine::Jni::newStringUTF(info.env, value);
        locals.push_back(v.l);
    }
    return v;
}

// A jvalue carries no type tag, so the builder must match the descriptor: integer for I, real for
// F, number for D.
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
    if (engine::Jni::clearException(info.env)) {
        engine::log("java method %s threw", methodName);
        return false;
    }
    return true;
}

bool JavaCall::callVoid(std::initializer_list<jvalue> args) {
    if (!methodFound) {
        return false;
    }
    info.env->CallStaticVoidMethodA(info.classID, info.methodID, args.begin());
    return finish();
}

bool JavaCall::callBoolean(bool fallback, std::initializer_list<jvalue> args) {
    if (!methodFound) {
        return fallback;
    }
    const jboolean result =
        info.env->CallStaticBooleanMethodA(info.classID, info.methodID, args.begin());
    // finish runs first, since the result means nothing after a throw: with fallback true, a
    // returned false gives false but a throw gives true.
    return finish() ? result == JNI_TRUE : fallback;
}

int JavaCall::callInt(int fallback, std::initializer_list<jvalue> args) {
    if (!methodFound) {
        return fallback;
    }
    const jint result = info.env->CallStaticIntMethodA(info.classID, info.methodID, args.begin());
    // With fallback -1, a Java method that really returns -1 looks the same as a failed call.
    return finish() ? result : fallback;
}

std::optional<std::string> JavaCall::callString(std::initializer_list<jvalue> args) {
    if (!methodFound) {
        return std::nullopt;
    }
    jobject result = info.env->CallStaticObjectMethodA(info.classID, info.methodID, args.begin());
    if (!finish() || result == nullptr) {
        return std::nullopt;
    }
    std::string text = engine::Jni::jstringToString(info.env, static_cast<jstring>(result));
    // Released here and not through locals, so repeated calls on one object do not pile up
    // references.
    info.env->DeleteLocalRef(result);
    return text;
}

}  // namespace sdk

}  // namespace zelframe
