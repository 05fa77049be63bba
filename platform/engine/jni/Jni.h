#pragma once

#include <jni.h>

#include <string>

namespace engine {

/// A static Java method found by getStaticMethodInfo. `classID` is a local reference:
/// release it with Jni::release() (natively attached threads never free local references
/// on their own).
struct JniMethodInfo {
    JNIEnv* env = nullptr;
    jclass classID = nullptr;
    jmethodID methodID = nullptr;
};

/// The JNI service: the process's JavaVM, the calling thread's environment, static method
/// lookup and text conversion.
class Jni {
public:
    /// Stores the VM (done by JNI_OnLoad, or by whoever created the VM in-process).
    static void setJavaVM(JavaVM* vm);
    /// The stored VM, or null.
    static JavaVM* getJavaVM();

    /// The calling thread's environment, attaching the thread when needed; a thread
    /// attached here is detached when it ends. Null without a VM or when attaching fails.
    static JNIEnv* getEnv();

    /// Makes class lookups go through the class loader of `appClass`, so that threads
    /// attached from native code find the app's classes too. Keeps a global reference.
    static void setAppClassLoaderFrom(JNIEnv* env, jclass appClass);
    /// Drops the app class loader (lookups fall back to FindClass).
    static void clearAppClassLoader();

    /// A class by path ("a/b/C") as a local reference, or null with the exception cleared.
    static jclass findClass(JNIEnv* env, const char* classPath);

    /// Looks the static method up (on every call, nothing cached); false, with any Java
    /// exception cleared, when the VM, the class or the method is missing.
    static bool getStaticMethodInfo(JniMethodInfo& info, const char* classPath, const char* name,
                                    const char* descriptor);
    /// Releases the class reference held by `info`.
    static void release(JniMethodInfo& info);

    /// Clears a pending Java exception; true when there was one. With `where` set, the
    /// exception is written to the engine log with that place.
    static bool clearException(JNIEnv* env, const char* where = nullptr);

    /// UTF-8 text of a Java string; "" for null. Unpaired surrogates become U+FFFD.
    static std::string jstringToString(JNIEnv* env, jstring text);
    /// A new Java string from UTF-8 text (any code point, also beyond U+FFFF); invalid
    /// bytes become U+FFFD. Null only when the VM is out of memory.
    static jstring newStringUTF(JNIEnv* env, const std::string& text);
};

}  // namespace engine
