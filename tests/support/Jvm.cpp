// One in-process JVM per test process, and the test doubles' recorder.
#include "support/Jvm.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "engine/jni/Jni.h"

namespace zeltest {

namespace {

constexpr const char* kRecorder = "org/zel/testing/Recorder";

// Takes over the caller's local reference to the array and deletes it; a null array gives an empty
// vector.
std::vector<std::string> toStrings(JNIEnv* e, jobjectArray array) {
    std::vector<std::string> out;
    if (array == nullptr) {
        return out;
    }
    const jsize n = e->GetArrayLength(array);
    for (jsize i = 0; i < n; ++i) {
        auto item = static_cast<jstring>(e->GetObjectArrayElement(array, i));
        out.push_back(engine::Jni::jstringToString(e, item));
        // Each element fetched is a new local reference, so freeing it inside the loop keeps a
        // long recording from filling the reference table.
        e->DeleteLocalRef(item);
    }
    e->DeleteLocalRef(array);
    return out;
}

std::vector<std::string> recorderStrings(const char* method) {
    JNIEnv* e = env();
    jclass recorder = e->FindClass(kRecorder);
    jmethodID id = e->GetStaticMethodID(recorder, method, "()[Ljava/lang/String;");
    auto array = static_cast<jobjectArray>(e->CallStaticObjectMethod(recorder, id));
    // JNI forbids most calls while an exception is pending, so it is cleared before toStrings
    // reads the array.
    engine::Jni::clearException(e, method);
    e->DeleteLocalRef(recorder);
    return toStrings(e, array);
}

// Shared end of every setAnswer variant. The caller keeps ownership of value and frees it
// afterwards; nullptr reaches Java as null.
void setAnswerObject(const std::string& key, jobject value) {
    JNIEnv* e = env();
    jclass recorder = e->FindClass(kRecorder);
    jmethodID id =
        e->GetStaticMethodID(recorder, "setAnswer", "(Ljava/lang/String;Ljava/lang/Object;)V");
    jstring k = engine::Jni::newStringUTF(e, key);
    e->CallStaticVoidMethod(recorder, id, k, value);
    engine::Jni::clearException(e, "Recorder.setAnswer");
    e->DeleteLocalRef(k);
    e->DeleteLocalRef(recorder);
}

}  // namespace

std::string hostJar() {
    return ZEL_HOST_JAR;
}
std::string doublesJar() {
    return ZEL_DOUBLES_JAR;
}
std::string bareDoublesJar() {
    return ZEL_DOUBLES_BARE_JAR;
}
std::string testingAppJar() {
    return ZEL_TESTING_APP_JAR;
}

// The first successful call fixes the VM for the process: later calls return it and ignore their
// classpath. A failed creation leaves vm null, so the next call tries again.
JavaVM* startJvm(const std::string& classpath) {
    static std::mutex mutex;
    static JavaVM* vm = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (vm != nullptr) {
        return vm;
    }
    // Kept in a named variable because options holds only a pointer to its characters, which must
    // stay valid until JNI_CreateJavaVM returns.
    std::string classOption = "-Djava.class.path=" + classpath;
    JavaVMOption options[] = {
        {const_cast<char*>(classOption.c_str()), nullptr},
        {const_cast<char*>("-Xcheck:jni"), nullptr},  // catches JNI misuse as it happens
        {const_cast<char*>("-Xrs"), nullptr},         // leave SIGINT and friends to the test
        {const_cast<char*>("-XX:+UseSerialGC"), nullptr},
        {const_cast<char*>("-Xmx256m"), nullptr},
        {const_cast<char*>("-XX:TieredStopAtLevel=1"), nullptr},
    };
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(sizeof options / sizeof options[0]);
    args.options = options;
    // An option the VM does not know makes creation fail instead of being dropped silently.
    args.ignoreUnrecognized = JNI_FALSE;
    JNIEnv* e = nullptr;
    JavaVM* created = nullptr;
    if (JNI_CreateJavaVM(&created, reinterpret_cast<void**>(&e), &args) != JNI_OK) {
        std::fprintf(stderr, "JNI_CreateJavaVM failed\n");
        return nullptr;
    }
    vm = created;
    engine::Jni::setJavaVM(vm);
    return vm;
}

JNIEnv* env() {
    return engine::Jni::getEnv();
}

bool registerNatives(const char* classPath, const std::vector<JNINativeMethod>& methods) {
    JNIEnv* e = env();
    jclass target = e->FindClass(classPath);
    // A failed FindClass leaves an exception pending, which would spoil the next JNI call, so it
    // is printed and cleared here.
    if (target == nullptr) {
        e->ExceptionDescribe();
        e->ExceptionClear();
        return false;
    }
    const jint rc = e->RegisterNatives(target, methods.data(), static_cast<jint>(methods.size()));
    // Registration fails as a whole with NoSuchMethodError when a name or signature matches no
    // native method of the class.
    if (rc != JNI_OK) {
        e->ExceptionDescribe();
        e->ExceptionClear();
    }
    e->DeleteLocalRef(target);
    return rc == JNI_OK;
}

bool registerSdkResultNatives(void(JNICALL* onResult)(JNIEnv*, jclass, jstring),
                              void(JNICALL* onHandlerResult)(JNIEnv*, jclass, jint, jstring)) {
    char resultName[] = "onExcuteResult";
    char resultSig[] = "(Ljava/lang/String;)V";
    char handlerName[] = "onExcuteHandlerResult";
    char handlerSig[] = "(ILjava/lang/String;)V";
    return registerNatives("com/tarnwell/zel/SdkHelper",
                           {{resultName, resultSig, reinterpret_cast<void*>(onResult)},
                            {handlerName, handlerSig, reinterpret_cast<void*>(onHandlerResult)}});
}

std::vector<std::string> recordedCalls() {
    return recorderStrings("calls");
}

std::vector<std::string> recordedThreads() {
    return recorderStrings("threads");
}

void clearRecorder() {
    callStatic(kRecorder, "clear", "()V");
}

void setAnswer(const std::string& key, const std::string& text) {
    JNIEnv* e = env();
    jstring value = engine::Jni::newStringUTF(e, text);
    setAnswerObject(key, value);
    e->DeleteLocalRef(value);
}

void setAnswer(const std::string& key, int value) {
    JNIEnv* e = env();
    jclass integer = e->FindClass("java/lang/Integer");
    jmethodID valueOf = e->GetStaticMethodID(integer, "valueOf", "(I)Ljava/lang/Integer;");
    // Recorder.setAnswer takes an Object, so the primitive has to be boxed first.
    jobject boxed = e->CallStaticObjectMethod(integer, valueOf, static_cast<jint>(value));
    engine::Jni::clearException(e, "Integer.valueOf");
    setAnswerObject(key, boxed);
    e->DeleteLocalRef(boxed);
    e->DeleteLocalRef(integer);
}

// The separate name matters: as a setAnswer overload, bool would win over std::string for a string
// literal, because pointer to bool is a standard conversion.
void setAnswerBool(const std::string& key, bool value) {
    JNIEnv* e = env();
    jclass boolean = e->FindClass("java/lang/Boolean");
    jmethodID valueOf = e->GetStaticMethodID(boolean, "valueOf", "(Z)Ljava/lang/Boolean;");
    jobject boxed = e->CallStaticObjectMethod(boolean, valueOf,
                                              static_cast<jboolean>(value ? JNI_TRUE : JNI_FALSE));
    engine::Jni::clearException(e, "Boolean.valueOf");
    setAnswerObject(key, boxed);
    e->DeleteLocalRef(boxed);
    e->DeleteLocalRef(boolean);
}

void setAnswer(const std::string& key, const std::vector<int>& values) {
    JNIEnv* e = env();
    const auto n = static_cast<jsize>(values.size());
    jintArray array = e->NewIntArray(n);
    std::vector<jint> copy(values.begin(), values.end());
    e->SetIntArrayRegion(array, 0, n, copy.data());
    setAnswerObject(key, array);
    e->DeleteLocalRef(array);
}

void setAnswerBytes(const std::string& key, const std::vector<unsigned char>& bytes) {
    JNIEnv* e = env();
    const auto n = static_cast<jsize>(bytes.size());
    jbyteArray array = e->NewByteArray(n);
    // jbyte is signed, so the bits are kept but 0xFF reads as -1 in Java.
    e->SetByteArrayRegion(array, 0, n, reinterpret_cast<const jbyte*>(bytes.data()));
    setAnswerObject(key, array);
    e->DeleteLocalRef(array);
}

void setAnswerNull(const std::string& key) {
    setAnswerObject(key, nullptr);
}

// The variadic arguments must already be JNI values matching the descriptor, since nothing
// converts them. Returns false when the method is not found or when it throws.
bool callStatic(const char* classPath, const char* name, const char* descriptor, ...) {
    engine::JniMethodInfo info;
    if (!engine::Jni::getStaticMethodInfo(info, classPath, name, descriptor)) {
        std::fprintf(stderr, "no static %s.%s%s\n", classPath, name, descriptor);
        return false;
    }
    va_list args;
    va_start(args, descriptor);
    const std::string d(descriptor);
    // The return type ends the descriptor: "()V" takes the void call, "()[Ljava/lang/String;" the
    // object call. A non-void method must therefore return a reference type, not a primitive.
    if (d.back() == 'V') {
        info.env->CallStaticVoidMethodV(info.classID, info.methodID, args);
    } else {
        jobject result = info.env->CallStaticObjectMethodV(info.classID, info.methodID, args);
        info.env->DeleteLocalRef(result);
    }
    va_end(args);
    // DeleteLocalRef is among the few JNI calls allowed with an exception pending, so clearing can
    // wait until both branches have joined.
    const bool thrown = engine::Jni::clearException(info.env, name);
    if (thrown) {
        std::fprintf(stderr, "Java exception in %s.%s\n", classPath, name);
    }
    engine::Jni::release(info);
    return !thrown;
}

}  // namespace zeltest
