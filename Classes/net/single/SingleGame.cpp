// The single-player bridge: the Java host's local game server called through JNI.
#include "net/single/SingleGame.h"

#include <jni.h>

#include <climits>

#include "engine/core/Log.h"
#include "engine/jni/Jni.h"
#include "net/net_engine.h"

namespace zelframe {
namespace {

// Carries control calls and packets between the network engine and the local game server on the
// Java side. Outgoing calls pass from JavaSingleGame through the free functions to callFlag or
// callWithBytes, which look the static method up, call it, let finish settle the outcome and
// release the lookup. Packets from the server come back through SingleGameSendToClt, which runs
// the engine's message handler before it returns.
constexpr const char* kClass = "com/tw/zel/single/SingleGame";

// False when the call threw (the exception is cleared and logged) or returned false.
bool finish(JNIEnv* env, jboolean result, const char* method) {
    // The exception is checked first because the value a JNI call returns means nothing once the
    // Java method has thrown.
    if (engine::Jni::clearException(env)) {
        engine::log("java method %s threw", method);
        return false;
    }
    return result == JNI_TRUE;
}

bool callFlag(const char* method) {
    engine::JniMethodInfo info;
    if (!engine::Jni::getStaticMethodInfo(info, kClass, method, "()Z")) {
        return false;
    }
    const jboolean result = info.env->CallStaticBooleanMethod(info.classID, info.methodID);
    const bool ok = finish(info.env, result, method);
    engine::Jni::release(info);
    return ok;
}

bool callWithBytes(const char* method, const void* data, unsigned len) {
    // The length reaches Java as a signed int, so 2147483648 would arrive negative and is refused.
    // Null data with length 0 passes and still calls the method, with an empty array.
    if (len > static_cast<unsigned>(INT_MAX) || (data == nullptr && len > 0)) {
        return false;
    }
    engine::JniMethodInfo info;
    if (!engine::Jni::getStaticMethodInfo(info, kClass, method, "([BI)Z")) {
        return false;
    }
    JNIEnv* env = info.env;
    const auto size = static_cast<jsize>(len);
    jbyteArray array = env->NewByteArray(size);
    bool ok = false;
    if (array == nullptr) {
        // A failed NewByteArray leaves an OutOfMemoryError pending; it is cleared so that later
        // JNI calls can run, and ok stays false.
        engine::Jni::clearException(env);
    } else {
        if (size > 0) {
            // Java gets its own copy, so the caller's buffer, a temporary string in
            // singleGameSend, need not outlive the call.
            env->SetByteArrayRegion(array, 0, size, static_cast<const jbyte*>(data));
        }
        const jboolean result = env->CallStaticBooleanMethod(info.classID, info.methodID, array,
                                                             static_cast<jint>(size));
        ok = finish(env, result, method);
        // The main thread may be attached from native code, where locals are never freed.
        env->DeleteLocalRef(array);
    }
    engine::Jni::release(info);
    return ok;
}

}  // namespace

bool SingleGameInit() {
    return callFlag("SingleGameInit");
}

bool SingleGameDestory() {
    return callFlag("SingleGameDestory");
}

bool SingleGameReboot() {
    return callFlag("SingleGameReboot");
}

bool SingleGameRunOnce() {
    return callFlag("SingleGameRunOnce");
}

bool SingleGameStop() {
    return callFlag("SingleGameStop");
}

bool SingleGameSendToSrv(const void* data, unsigned len) {
    return callWithBytes("SingleGameSendToSrv", data, len);
}

bool SingleGameReq(const void* data, unsigned len) {
    return callWithBytes("SingleGameReq", data, len);
}

bool SingleGameSaveGame() {
    return false;
}

bool SingleGameLoadGame() {
    return false;
}

bool SingleGameSendToClt(const void* data, unsigned len) {
    CNetEngine* net = CNetEngine::create();
    // A length above INT_MAX would turn negative in the cast; such a packet is dropped and the
    // result is still true.
    if (net != nullptr && len <= static_cast<unsigned>(INT_MAX)) {
        net->onSingleGameMessage(static_cast<const char*>(data), static_cast<int>(len));
    }
    return true;
}

JavaSingleGame& JavaSingleGame::getInstance() {
    static JavaSingleGame link;
    return link;
}

bool JavaSingleGame::sendToSrv(const void* data, unsigned len) {
    return SingleGameSendToSrv(data, len);
}

bool JavaSingleGame::req(const void* data, unsigned len) {
    return SingleGameReq(data, len);
}

// SingleRunOnce ignores this result, so a false here does not stop later steps.
bool JavaSingleGame::runOnce() {
    return SingleGameRunOnce();
}

bool JavaSingleGame::stop() {
    return SingleGameStop();
}

}  // namespace zelframe
