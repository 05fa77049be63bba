#pragma once

// A JVM with one of the Java sets, the video helper's natives registered on it, and the
// recorded calls of the video helper double.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/RefCounted.h"
#include "engine/jni/Jni.h"
#include "support/Jvm.h"
#include "video/VideoViewNatives.h"

namespace zeltest {

/// Starts the JVM with `jar` and registers the real natives of ZelVideoViewHelper.
inline void startWithNatives(const std::string& jar) {
    ASSERT_NE(startJvm(jar), nullptr);
    ASSERT_TRUE(registerNatives(
        "org/engine/lib/ZelVideoViewHelper",
        {{const_cast<char*>("nativeExecuteVideoCallback"), const_cast<char*>("(III)V"),
          reinterpret_cast<void*>(
              &Java_org_engine_lib_ZelVideoViewHelper_nativeExecuteVideoCallback)},
         {const_cast<char*>("nativeExecuteChatCallback"),
          const_cast<char*>("(ILjava/lang/String;Ljava/lang/String;)V"),
          reinterpret_cast<void*>(
              &Java_org_engine_lib_ZelVideoViewHelper_nativeExecuteChatCallback)}}));
}

/// The recorded calls, without the "ZelVideoViewHelper." prefix, that start with `method`
/// (all of them for an empty one).
inline std::vector<std::string> helperCalls(const std::string& method = "") {
    const std::string prefix = "ZelVideoViewHelper.";
    std::vector<std::string> calls;
    for (const std::string& call : recordedCalls()) {
        if (call.compare(0, prefix.size(), prefix) == 0 &&
            call.compare(prefix.size(), method.size(), method) == 0) {
            calls.push_back(call.substr(prefix.size()));
        }
    }
    return calls;
}

/// Sends a video event the way the Java side does, through the real JNI entry.
inline void javaVideoEvent(int index, int event, int argument) {
    EXPECT_TRUE(
        callStatic("org/zel/testing/Trigger", "videoEvent", "(III)V", index, event, argument));
}

/// Sends a chat event the way the Java side does; a null text stays null.
inline void javaChatEvent(int index, const char* first, const char* second) {
    JNIEnv* env = zeltest::env();
    jstring a = first != nullptr ? engine::Jni::newStringUTF(env, first) : nullptr;
    jstring b = second != nullptr ? engine::Jni::newStringUTF(env, second) : nullptr;
    EXPECT_TRUE(callStatic("org/zel/testing/Trigger", "chatEvent",
                           "(ILjava/lang/String;Ljava/lang/String;)V", index, a, b));
    if (a != nullptr) {
        env->DeleteLocalRef(a);
    }
    if (b != nullptr) {
        env->DeleteLocalRef(b);
    }
}

/// Releases what the tests' create() calls left to the autorelease pool.
inline void drainPool() {
    engine::AutoreleasePool::current().clear();
}

}  // namespace zeltest
