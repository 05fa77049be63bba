// The JNI service against a real in-process JVM: lookups, exceptions, strings, threads.
#include "engine/jni/Jni.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "support/Jvm.h"

namespace {

using engine::Jni;
using engine::JniMethodInfo;

constexpr const char* kTrigger = "org/zel/testing/Trigger";

class JniTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(zeltest::startJvm(zeltest::doublesJar()), nullptr);
        env = zeltest::env();
        ASSERT_NE(env, nullptr);
    }
    void TearDown() override {
        Jni::clearAppClassLoader();
        engine::setLogSink(nullptr);
    }

    // Java's view of `text` after a trip through Trigger.echo.
    std::string echo(const std::string& text) {
        JniMethodInfo info;
        EXPECT_TRUE(Jni::getStaticMethodInfo(info, kTrigger, "echo",
                                             "(Ljava/lang/String;)Ljava/lang/String;"));
        jstring in = Jni::newStringUTF(env, text);
        auto out =
            static_cast<jstring>(info.env->CallStaticObjectMethod(info.classID, info.methodID, in));
        EXPECT_FALSE(Jni::clearException(env, "echo"));
        std::string result = Jni::jstringToString(env, out);
        env->DeleteLocalRef(in);
        env->DeleteLocalRef(out);
        Jni::release(info);
        return result;
    }

    jint utf16Length(const std::string& text) {
        JniMethodInfo info;
        EXPECT_TRUE(
            Jni::getStaticMethodInfo(info, kTrigger, "utf16Length", "(Ljava/lang/String;)I"));
        jstring in = Jni::newStringUTF(env, text);
        const jint n = info.env->CallStaticIntMethod(info.classID, info.methodID, in);
        EXPECT_FALSE(Jni::clearException(env, "utf16Length"));
        env->DeleteLocalRef(in);
        Jni::release(info);
        return n;
    }

    JNIEnv* env = nullptr;
};

// A lookup that fails for any reason answers false, leaves no Java exception pending and
// hands back no references.
TEST_F(JniTest, FailedLookupsReturnFalseWithTheExceptionCleared) {
    struct Case {
        const char* classPath;
        const char* name;
        const char* descriptor;
    };
    const Case cases[] = {
        {"org/zel/testing/NoSuchClass", "echo", "(Ljava/lang/String;)Ljava/lang/String;"},
        {kTrigger, "noSuchMethod", "()V"},
        {kTrigger, "echo", "(I)Ljava/lang/String;"},  // wrong descriptor
        {kTrigger, "echo", "not a descriptor"},
        {"java/lang/Object", "toString", "()Ljava/lang/String;"},  // not static
    };
    for (const Case& c : cases) {
        JniMethodInfo info;
        EXPECT_FALSE(Jni::getStaticMethodInfo(info, c.classPath, c.name, c.descriptor))
            << c.classPath << "." << c.name << c.descriptor;
        EXPECT_FALSE(env->ExceptionCheck()) << c.name;
        EXPECT_EQ(info.env, nullptr);
        EXPECT_EQ(info.classID, nullptr);
        EXPECT_EQ(info.methodID, nullptr);
    }
    JniMethodInfo info;
    EXPECT_FALSE(Jni::getStaticMethodInfo(info, nullptr, "echo", "()V"));
}

// A found method can be called, and an exception it throws is cleared and logged with
// the place and the exception's text.
TEST_F(JniTest, FoundMethodRunsAndItsExceptionIsReported) {
    JniMethodInfo info;
    ASSERT_TRUE(Jni::getStaticMethodInfo(info, kTrigger, "fail", "(Ljava/lang/String;)I"));
    EXPECT_EQ(info.env, env);
    std::vector<std::string> lines;
    engine::setLogSink([&](const std::string& line) { lines.push_back(line); });
    jstring message = Jni::newStringUTF(env, "boom");
    info.env->CallStaticIntMethod(info.classID, info.methodID, message);
    EXPECT_TRUE(Jni::clearException(env, "Trigger.fail"));
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_FALSE(Jni::clearException(env, "Trigger.fail"));
    env->DeleteLocalRef(message);
    Jni::release(info);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Java exception in Trigger.fail: java.lang.IllegalStateException: boom");
}

// Texts survive the trip to Java and back as real UTF-8, also beyond the BMP; Java sees
// one surrogate pair for U+1F600 (two UTF-16 units), not six modified-UTF-8 bytes.
TEST_F(JniTest, StringsRoundTripAsUtf8) {
    const std::string texts[] = {"",
                                 "plain",
                                 "gr\xC3\xBC\xC3\x9F"
                                 "e",
                                 "\xE4\xB8\xAD\xE6\x96\x87",
                                 "smile \xF0\x9F\x98\x80!",
                                 std::string("a\0b", 3)};
    for (const std::string& text : texts) {
        EXPECT_EQ(echo(text), text);
    }
    EXPECT_EQ(utf16Length("\xF0\x9F\x98\x80"), 2);
    EXPECT_EQ(utf16Length(""), 0);
    EXPECT_EQ(echo("bad \xFF byte"), "bad \xEF\xBF\xBD byte");
}

// Java strings made by Java (modified UTF-8 surrogates inside) come out as real UTF-8;
// a null string is the empty text.
TEST_F(JniTest, JavaStringsConvertToRealUtf8) {
    jstring made = env->NewStringUTF("\xED\xA0\xBD\xED\xB8\x80");  // U+1F600, Java's own form
    EXPECT_EQ(Jni::jstringToString(env, made), "\xF0\x9F\x98\x80");
    env->DeleteLocalRef(made);
    EXPECT_EQ(Jni::jstringToString(env, nullptr), "");
    EXPECT_EQ(Jni::jstringToString(nullptr, nullptr), "");
}

// A native thread is attached on first use (under its own name), keeps one environment,
// and is detached when it ends, so no Java thread of that name is left.
TEST_F(JniTest, NativeThreadIsAttachedAndDetachedAtItsEnd) {
    std::string javaName;
    bool aliveInside = false;
    bool sameEnv = false;
    std::thread worker([&] {
        pthread_setname_np(pthread_self(), "zel-attach-1");
        JNIEnv* mine = Jni::getEnv();
        ASSERT_NE(mine, nullptr);
        sameEnv = Jni::getEnv() == mine;
        JniMethodInfo info;
        ASSERT_TRUE(
            Jni::getStaticMethodInfo(info, kTrigger, "currentThreadName", "()Ljava/lang/String;"));
        auto name = static_cast<jstring>(mine->CallStaticObjectMethod(info.classID, info.methodID));
        EXPECT_FALSE(Jni::clearException(mine, "currentThreadName"));
        javaName = Jni::jstringToString(mine, name);
        mine->DeleteLocalRef(name);
        Jni::release(info);
        ASSERT_TRUE(
            Jni::getStaticMethodInfo(info, kTrigger, "threadAlive", "(Ljava/lang/String;)Z"));
        jstring key = Jni::newStringUTF(mine, "zel-attach-1");
        aliveInside = mine->CallStaticBooleanMethod(info.classID, info.methodID, key) == JNI_TRUE;
        EXPECT_FALSE(Jni::clearException(mine, "threadAlive"));
        mine->DeleteLocalRef(key);
        Jni::release(info);
    });
    worker.join();
    EXPECT_EQ(javaName, "zel-attach-1");
    EXPECT_TRUE(aliveInside);
    EXPECT_TRUE(sameEnv);

    JniMethodInfo info;
    ASSERT_TRUE(Jni::getStaticMethodInfo(info, kTrigger, "threadAlive", "(Ljava/lang/String;)Z"));
    jstring key = Jni::newStringUTF(env, "zel-attach-1");
    EXPECT_EQ(env->CallStaticBooleanMethod(info.classID, info.methodID, key), JNI_FALSE);
    EXPECT_FALSE(Jni::clearException(env, "threadAlive"));
    env->DeleteLocalRef(key);
    Jni::release(info);
}

// jclass of Hidden, loaded through a URLClassLoader that only this test knows.
jclass loadHidden(JNIEnv* env) {
    jstring url = Jni::newStringUTF(env, "file:" + zeltest::testingAppJar());
    jclass urlClass = env->FindClass("java/net/URL");
    jobject jarUrl = env->NewObject(
        urlClass, env->GetMethodID(urlClass, "<init>", "(Ljava/lang/String;)V"), url);
    EXPECT_FALSE(Jni::clearException(env, "new URL"));
    jobjectArray urls = env->NewObjectArray(1, urlClass, jarUrl);
    jclass loaderClass = env->FindClass("java/net/URLClassLoader");
    jobject loader = env->NewObject(
        loaderClass, env->GetMethodID(loaderClass, "<init>", "([Ljava/net/URL;)V"), urls);
    EXPECT_FALSE(Jni::clearException(env, "new URLClassLoader"));
    jmethodID loadClass =
        env->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
    jstring name = Jni::newStringUTF(env, "org.zel.testing.app.Hidden");
    auto hidden = static_cast<jclass>(env->CallObjectMethod(loader, loadClass, name));
    EXPECT_FALSE(Jni::clearException(env, "loadHidden"));
    for (jobject ref : {static_cast<jobject>(url), static_cast<jobject>(urlClass), jarUrl,
                        static_cast<jobject>(urls), static_cast<jobject>(loaderClass), loader,
                        static_cast<jobject>(name)}) {
        env->DeleteLocalRef(ref);
    }
    return hidden;
}

// Whether a fresh native thread can find and call Hidden.answer().
int answerFromNativeThread() {
    int answer = -1;
    std::thread worker([&] {
        JniMethodInfo info;
        if (Jni::getStaticMethodInfo(info, "org/zel/testing/app/Hidden", "answer", "()I")) {
            answer = info.env->CallStaticIntMethod(info.classID, info.methodID);
            if (Jni::clearException(info.env, "Hidden.answer")) {
                answer = -3;
            }
            Jni::release(info);
        } else if (JNIEnv* e = Jni::getEnv()) {
            answer = e->ExceptionCheck() ? -2 : 0;
        }
    });
    worker.join();
    return answer;
}

// A natively attached thread finds the app's classes once the app's class loader is
// known; before, FindClass asks the system loader and the lookup fails cleanly.
TEST_F(JniTest, AppClassesAreFoundFromNativeThreadsThroughTheAppLoader) {
    jclass hidden = loadHidden(env);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(answerFromNativeThread(), 0);  // not found, no exception left
    Jni::setAppClassLoaderFrom(env, hidden);
    EXPECT_EQ(answerFromNativeThread(), 42);
    // The loader delegates, so the doubles and the JDK's classes are still found.
    JniMethodInfo info;
    EXPECT_TRUE(
        Jni::getStaticMethodInfo(info, kTrigger, "echo", "(Ljava/lang/String;)Ljava/lang/String;"));
    Jni::release(info);
    EXPECT_TRUE(Jni::getStaticMethodInfo(info, "java/lang/System", "nanoTime", "()J"));
    Jni::release(info);
    env->DeleteLocalRef(hidden);
}

}  // namespace
