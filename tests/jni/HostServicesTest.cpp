// The desktop host's own services, in a real JVM: answers come back through the natives.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/jni/Jni.h"
#include "support/Jvm.h"

namespace {

using engine::Jni;

// Shared between the native callbacks, which may run on threads Java owns, and the test thread
// that reads what arrived, so every access takes `mutex`. `changed` is signalled for results but
// not for packets: there is nothing to wait on for a packet.
struct Received {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> results;
    // One id per result that came through onExcuteResult. onExcuteHandlerResult adds a result
    // without an id, so an index into `results` fits here only while no handler result precedes
    // it.
    std::vector<std::thread::id> threads;
    std::vector<std::vector<unsigned char>> packets;
};

// Function-local static: built on first use, with thread-safe initialisation, and kept until the
// process exits, so a callback that arrives between two tests still has somewhere to write.
Received& received() {
    static Received r;
    return r;
}

void JNICALL onExcuteResult(JNIEnv* env, jclass, jstring text) {
    Received& r = received();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.results.push_back(Jni::jstringToString(env, text));
    r.threads.push_back(std::this_thread::get_id());
    r.changed.notify_all();
}

// Puts the type in front of the text so that one list can hold both kinds of result: type 3 with
// text `{"a":1}` is stored as `3:{"a":1}`.
void JNICALL onExcuteHandlerResult(JNIEnv* env, jclass, jint type, jstring text) {
    Received& r = received();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.results.push_back(std::to_string(type) + ":" + Jni::jstringToString(env, text));
    r.changed.notify_all();
}

// Copies the first `len` bytes out, because the array reference is valid only during this call.
// The copy is made before the lock is taken, which keeps the JNI work outside it.
void JNICALL sendToClt(JNIEnv* env, jclass, jbyteArray data, jint len) {
    std::vector<unsigned char> bytes(static_cast<size_t>(len));
    env->GetByteArrayRegion(data, 0, len, reinterpret_cast<jbyte*>(bytes.data()));
    std::lock_guard<std::mutex> lock(received().mutex);
    received().packets.push_back(bytes);
}

class HostServicesTest : public ::testing::Test {
protected:
    // The order matters: the JVM must run before an environment can be had, and the natives must
    // be bound before a test calls a service that answers through them.
    void SetUp() override {
        ASSERT_NE(zeltest::startJvm(zeltest::hostJar()), nullptr);
        env = zeltest::env();
        ASSERT_TRUE(zeltest::registerSdkResultNatives(onExcuteResult, onExcuteHandlerResult));
        // JNINativeMethod takes its name and signature as non-const `char*`, so these are writable
        // arrays rather than literals. `([BI)V` has to match sendToClt's parameters after the
        // environment and the class: a byte array and an int, returning nothing.
        char cltName[] = "SendToClt";
        char cltSig[] = "([BI)V";
        ASSERT_TRUE(
            zeltest::registerNatives("com/tw/zel/single/SingleGame",
                                     {{cltName, cltSig, reinterpret_cast<void*>(sendToClt)}}));
        // The record outlives each test. Results left from an earlier one would satisfy
        // waitResults at once and shift the indexes that the tests check.
        std::lock_guard<std::mutex> lock(received().mutex);
        received().results.clear();
        received().threads.clear();
        received().packets.clear();
    }

    // Waits (bounded) until `count` results arrived; returns them.
    std::vector<std::string> waitResults(size_t count) {
        Received& r = received();
        std::unique_lock<std::mutex> lock(r.mutex);
        // The predicate is checked before sleeping and after each wake-up, so results that arrived
        // early and spurious wake-ups are both handled. After ten seconds it gives up and the list
        // may be short, which is why callers assert its size before indexing.
        r.changed.wait_for(lock, std::chrono::seconds(10),
                           [&] { return r.results.size() >= count; });
        return r.results;
    }

    // Calls a static void method whose parameters are all Strings, building the descriptor from
    // the argument count: two arguments give `(Ljava/lang/String;Ljava/lang/String;)V`. A failed
    // lookup ends this helper, not the calling test.
    void callStrings(const char* cls, const char* name, const std::vector<std::string>& args) {
        std::string sig = "(";
        for (size_t i = 0; i < args.size(); ++i) {
            sig += "Ljava/lang/String;";
        }
        sig += ")V";
        engine::JniMethodInfo info;
        ASSERT_TRUE(Jni::getStaticMethodInfo(info, cls, name, sig.c_str())) << name;
        // The number of arguments is known only at run time, so they go through the array form of
        // the call.
        std::vector<jvalue> values(args.size());
        for (size_t i = 0; i < args.size(); ++i) {
            values[i].l = Jni::newStringUTF(env, args[i]);
        }
        env->CallStaticVoidMethodA(info.classID, info.methodID, values.data());
        EXPECT_FALSE(Jni::clearException(env, name));
        // The test thread stays in native code, so no return to Java frees its local references.
        // The event test alone would pile up 20200 calls times 3 strings, 60600 references, and
        // hold those strings in the heap it measures.
        for (jvalue& v : values) {
            env->DeleteLocalRef(v.l);
        }
        Jni::release(info);
    }

    // Calls a SingleGame "([BI)Z" method with `bytes` and length `len`.
    bool callPacket(const char* name, const std::vector<unsigned char>& bytes, jint len) {
        engine::JniMethodInfo info;
        EXPECT_TRUE(Jni::getStaticMethodInfo(info, "com/tw/zel/single/SingleGame", name, "([BI)Z"));
        jbyteArray array = env->NewByteArray(static_cast<jsize>(bytes.size()));
        env->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()),
                                reinterpret_cast<const jbyte*>(bytes.data()));
        const bool ok =
            env->CallStaticBooleanMethod(info.classID, info.methodID, array, len) == JNI_TRUE;
        EXPECT_FALSE(Jni::clearException(env, name));
        env->DeleteLocalRef(array);
        Jni::release(info);
        return ok;
    }

    bool callBool(const char* name) {
        engine::JniMethodInfo info;
        EXPECT_TRUE(Jni::getStaticMethodInfo(info, "com/tw/zel/single/SingleGame", name, "()Z"));
        const bool ok = env->CallStaticBooleanMethod(info.classID, info.methodID) == JNI_TRUE;
        EXPECT_FALSE(Jni::clearException(env, name));
        Jni::release(info);
        return ok;
    }

    // Used bytes of the Java heap after two full collections.
    long long heapAfterCollections() {
        EXPECT_TRUE(zeltest::callStatic("java/lang/System", "gc", "()V"));
        // An object with a finalizer can be reclaimed only by a collection after that finalizer
        // has run, so the second pass can free what the first had to leave.
        EXPECT_TRUE(zeltest::callStatic("java/lang/System", "gc", "()V"));
        jclass runtimeClass = env->FindClass("java/lang/Runtime");
        jmethodID getRuntime =
            env->GetStaticMethodID(runtimeClass, "getRuntime", "()Ljava/lang/Runtime;");
        jobject runtime = env->CallStaticObjectMethod(runtimeClass, getRuntime);
        const jlong total =
            env->CallLongMethod(runtime, env->GetMethodID(runtimeClass, "totalMemory", "()J"));
        const jlong free =
            env->CallLongMethod(runtime, env->GetMethodID(runtimeClass, "freeMemory", "()J"));
        env->DeleteLocalRef(runtime);
        env->DeleteLocalRef(runtimeClass);
        // totalMemory is the heap currently reserved, not its limit. If the heap grows between two
        // readings, total and free grow together and the difference still counts used bytes.
        return static_cast<long long>(total - free);
    }

    // Belongs to the thread that ran SetUp. A JNIEnv is valid on its own thread only, so the
    // helpers must be called from the test thread.
    JNIEnv* env = nullptr;
};

// Builds a 12-byte header in host byte order, with type at 0, length at 4 and pass at 8, followed
// by the payload. The length counts the header too: `packet(3001, 77, "hi")` is 14 bytes and says
// 14.
std::vector<unsigned char> packet(int32_t type, int32_t pass, const std::string& payload) {
    std::vector<unsigned char> p(12 + payload.size());
    const int32_t length = static_cast<int32_t>(p.size());
    std::memcpy(p.data(), &type, 4);
    std::memcpy(p.data() + 4, &length, 4);
    std::memcpy(p.data() + 8, &pass, 4);
    std::memcpy(p.data() + 12, payload.data(), payload.size());
    return p;
}

// Reads through memcpy because an offset into a byte vector need not be aligned for an int32_t.
// The caller ensures that `offset + 4` bytes exist.
int32_t field(const std::vector<unsigned char>& p, size_t offset) {
    int32_t v = 0;
    std::memcpy(&v, p.data() + offset, 4);
    return v;
}

// The account service answers on its own thread, in request order: registration signs
// in, a wrong password is refused, the right one accepted, and the account is known.
TEST_F(HostServicesTest, AccountServiceAnswersOnItsOwnThread) {
    const char* tw = "com/tarnwell/zel/TwsdkHelper";
    callStrings(tw, "register", {"ann", "s3cret"});
    callStrings(tw, "login", {"ann", "wrong"});
    callStrings(tw, "login", {"ann", "s3cret"});
    callStrings(tw, "checkAccountExist", {"ann"});
    callStrings(tw, "register", {"ann", "again"});
    const auto results = waitResults(5);
    ASSERT_EQ(results.size(), 5u);
    EXPECT_NE(results[0].find("\"method\":\"register\",\"code\":0,\"account\":\"ann\""),
              std::string::npos)
        << results[0];
    EXPECT_NE(results[1].find("\"method\":\"login\",\"code\":1"), std::string::npos) << results[1];
    EXPECT_NE(results[2].find("\"method\":\"login\",\"code\":0,\"account\":\"ann\""),
              std::string::npos)
        << results[2];
    EXPECT_NE(results[3].find("\"exists\":true"), std::string::npos) << results[3];
    EXPECT_NE(results[4].find("\"code\":2"), std::string::npos) << results[4];
    // The password must not be echoed in the answer.
    EXPECT_EQ(results[0].find("s3cret"), std::string::npos);
    std::lock_guard<std::mutex> lock(received().mutex);
    EXPECT_NE(received().threads[0], std::this_thread::get_id());
}

// The local game answers a request inside the call, queued packets one per step, a
// heartbeat with its reply, and refuses packets whose length field lies.
TEST_F(HostServicesTest, LocalGameAnswersThroughSendToClt) {
    const auto request = packet(3001, 77, "hi");
    EXPECT_TRUE(callPacket("SingleGameReq", request, static_cast<jint>(request.size())));
    {
        // This lock has to end with its block: sendToClt takes the same mutex while a later packet
        // call is still running, and the call would hang if the test held it.
        std::lock_guard<std::mutex> lock(received().mutex);
        ASSERT_EQ(received().packets.size(), 1u);
        const auto& reply = received().packets[0];
        // 18 is the 12-byte header, a 4-byte turn and the 2 bytes of "hi".
        ASSERT_EQ(reply.size(), 18u);
        EXPECT_EQ(field(reply, 0), 3001);
        EXPECT_EQ(field(reply, 4), 18);
        EXPECT_EQ(field(reply, 8), 77);
        EXPECT_EQ(field(reply, 12), 1);  // turn
        EXPECT_EQ(std::string(reply.begin() + 16, reply.end()), "hi");
    }
    const auto heartbeat = packet(21102, 0, "beat");
    EXPECT_TRUE(callPacket("SingleGameSendToSrv", heartbeat, static_cast<jint>(heartbeat.size())));
    EXPECT_TRUE(callBool("SingleGameRunOnce"));
    EXPECT_FALSE(callBool("SingleGameRunOnce"));  // nothing queued
    {
        std::lock_guard<std::mutex> lock(received().mutex);
        // Two in all: the reply to the first request and the one to the heartbeat, which came from
        // the step, not from the send.
        ASSERT_EQ(received().packets.size(), 2u);
        EXPECT_EQ(field(received().packets[1], 0), 21103);
    }
    // 11 is one byte less than the header alone. The next call claims 15 for an array of 14.
    EXPECT_FALSE(callPacket("SingleGameReq", request, 11));  // short
    EXPECT_FALSE(
        callPacket("SingleGameReq", request, static_cast<jint>(request.size() + 1)));  // past end
    EXPECT_TRUE(callBool("SingleGameStop"));
    // The same request that was answered above is refused while the game is stopped, and accepted
    // again after the reboot.
    EXPECT_FALSE(callPacket("SingleGameReq", request, static_cast<jint>(request.size())));
    EXPECT_TRUE(callBool("SingleGameReboot"));
    EXPECT_TRUE(callPacket("SingleGameReq", request, static_cast<jint>(request.size())));
}

// Reports a game makes for as long as it runs, event texts and push feedback, keep nothing
// on the Java side: twenty thousand of each (about 3 MB if each were held) leave the heap
// after collections less than 512 kB larger.
TEST_F(HostServicesTest, EventReportsAndPushFeedbackKeepNothing) {
    const char* tw = "com/tarnwell/zel/TwsdkHelper";
    engine::JniMethodInfo feedback;
    ASSERT_TRUE(Jni::getStaticMethodInfo(feedback, "com/tarnwell/zel/PushReceiver",
                                         "sendFeedbackMessage",
                                         "(Ljava/lang/String;Ljava/lang/String;I)Z"));
    // Both strings are reused for every report and deleted after the second reading, so they weigh
    // equally in `before` and `after`.
    jstring task = env->NewStringUTF("task-1");
    jstring message = env->NewStringUTF("message-1");
    auto report = [&](int i) {
        callStrings(tw, "event", {"level", std::to_string(i), "stage"});
        EXPECT_TRUE(env->CallStaticBooleanMethod(feedback.classID, feedback.methodID, task, message,
                                                 90001));
    };
    for (int i = 0; i < 200; i++) {
        report(i);  // classes loaded and the calls compiled before the heap is read
    }
    const long long before = heapAfterCollections();
    for (int i = 0; i < 20000; i++) {
        report(i);
    }
    const long long after = heapAfterCollections();
    env->DeleteLocalRef(task);
    env->DeleteLocalRef(message);
    Jni::release(feedback);
    // 524288 bytes over 20000 reports allows about 26 bytes each, too little to hold even the
    // texts of one. The difference is signed, so a heap that shrank passes.
    EXPECT_LT(after - before, 512 * 1024) << "before " << before << ", after " << after;
}

// The map service gives a fixed location and reports its results as type-3 results.
TEST_F(HostServicesTest, MapServiceHasAFixedLocation) {
    engine::JniMethodInfo info;
    ASSERT_TRUE(Jni::getStaticMethodInfo(info, "com/tarnwell/zel/map/AMapHelper",
                                         "getMyLocationInfo", "()Ljava/lang/String;"));
    auto text = static_cast<jstring>(env->CallStaticObjectMethod(info.classID, info.methodID));
    EXPECT_FALSE(Jni::clearException(env, "getMyLocationInfo"));
    const std::string location = Jni::jstringToString(env, text);
    env->DeleteLocalRef(text);
    Jni::release(info);
    EXPECT_NE(location.find("\"latitude\":31.2304"), std::string::npos) << location;
    EXPECT_TRUE(zeltest::callStatic("com/tarnwell/zel/map/AMapHelper", "initLocation", "()V"));
    const auto results = waitResults(1);
    ASSERT_EQ(results.size(), 1u);
    // `rfind` with position 0 can match only at the start, so this checks a prefix. The `3:` is
    // the type that onExcuteHandlerResult put there.
    EXPECT_EQ(results[0].rfind("3:{\"method\":\"initLocation\",\"code\":0", 0), 0u) << results[0];
}

}  // namespace
