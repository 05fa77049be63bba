// The JNI service: the process's JVM, thread attachment and static method lookup.
#include "engine/jni/Jni.h"

#include <pthread.h>

#include <atomic>
#include <mutex>

#include "engine/core/Log.h"
#include "engine/jni/Utf16.h"

namespace engine {

namespace {

// Gives native code access to Java from whichever thread it runs on. getEnv() starts from the
// stored VM and attaches the calling thread if needed, with a thread-specific key that detaches it
// again when it ends. Class lookups try the app's class loader first, if one was set, and then
// FindClass; getStaticMethodInfo() builds on both and hands out a local reference that release()
// gives back. Java exceptions raised on the way are cleared, because most JNI calls are not
// allowed while one is pending. Text crosses as UTF-16, converted by the functions of Utf16.h.
std::atomic<JavaVM*> gVm{nullptr};

// One key serves the whole process, and pthread_once makes it exactly once even when several
// threads attach at the same moment.
pthread_once_t gKeyOnce = PTHREAD_ONCE_INIT;
pthread_key_t gDetachKey;

// Runs when a thread that getEnv() attached ends; the value is the VM it was attached to.
void detachEndingThread(void* vm) {
    static_cast<JavaVM*>(vm)->DetachCurrentThread();
}

void makeDetachKey() {
    pthread_key_create(&gDetachKey, detachEndingThread);
}

// The loader and its method ID are read and replaced together under the mutex. Both are null until
// a loader is set.
struct AppLoader {
    std::mutex mutex;
    jobject loader = nullptr;  // global reference
    jmethodID loadClass = nullptr;
};

AppLoader& appLoader() {
    static AppLoader instance;
    return instance;
}

}  // namespace

void Jni::setJavaVM(JavaVM* vm) {
    gVm.store(vm);
}

JavaVM* Jni::getJavaVM() {
    return gVm.load();
}

JNIEnv* Jni::getEnv() {
    JavaVM* vm = getJavaVM();
    if (vm == nullptr) {
        return nullptr;
    }
    void* env = nullptr;
    // A thread Java already knows gets its environment here and never reaches the key below, so
    // the detaching at thread end applies only to threads attached by this function.
    const jint status = vm->GetEnv(&env, JNI_VERSION_1_6);
    if (status == JNI_OK) {
        return static_cast<JNIEnv*>(env);
    }
    // Attaching helps only a detached thread; another status, such as an unsupported version, ends
    // in null.
    if (status != JNI_EDETACHED) {
        return nullptr;
    }
    // The Java thread carries the native thread's name, which helps when reading dumps.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    JavaVMAttachArgs args{JNI_VERSION_1_6, name, nullptr};
    // As a daemon, so a native worker that never ends does not hold the VM open at exit.
    if (vm->AttachCurrentThreadAsDaemon(&env, &args) != JNI_OK) {
        return nullptr;
    }
    pthread_once(&gKeyOnce, makeDetachKey);
    // The key's destructor runs only for threads whose value is not null, so storing the VM is
    // what arranges the detaching. The key must exist by then, hence the pthread_once first.
    pthread_setspecific(gDetachKey, vm);
    return static_cast<JNIEnv*>(env);
}

void Jni::setAppClassLoaderFrom(JNIEnv* env, jclass appClass) {
    if (env == nullptr || appClass == nullptr) {
        return;
    }
    jclass classClass = env->GetObjectClass(appClass);
    jmethodID getLoader =
        env->GetMethodID(classClass, "getClassLoader", "()Ljava/lang/ClassLoader;");
    jobject loader = getLoader != nullptr ? env->CallObjectMethod(appClass, getLoader) : nullptr;
    env->DeleteLocalRef(classClass);
    // clearException() stands first in the test so that it runs even when the loader is null;
    // otherwise a failed lookup would leave its exception pending for the caller.
    if (clearException(env) || loader == nullptr) {
        return;  // the bootstrap loader: FindClass already sees everything it has
    }
    jclass loaderClass = env->GetObjectClass(loader);
    jmethodID loadClass =
        env->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
    env->DeleteLocalRef(loaderClass);
    if (clearException(env) || loadClass == nullptr) {
        env->DeleteLocalRef(loader);
        return;
    }
    AppLoader& state = appLoader();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.loader != nullptr) {
        env->DeleteGlobalRef(state.loader);
    }
    // A local reference would end with the current native call and is valid on this thread only;
    // the global one can be used later from other threads.
    state.loader = env->NewGlobalRef(loader);
    state.loadClass = loadClass;
    env->DeleteLocalRef(loader);
}

void Jni::clearAppClassLoader() {
    AppLoader& state = appLoader();
    std::lock_guard<std::mutex> lock(state.mutex);
    // May attach the calling thread, as an environment is needed to delete the global reference.
    JNIEnv* env = getEnv();
    if (state.loader != nullptr && env != nullptr) {
        env->DeleteGlobalRef(state.loader);
    }
    state.loader = nullptr;
    state.loadClass = nullptr;
}

jclass Jni::findClass(JNIEnv* env, const char* classPath) {
    if (env == nullptr || classPath == nullptr) {
        return nullptr;
    }
    jobject loader = nullptr;
    jmethodID loadClass = nullptr;
    {
        AppLoader& state = appLoader();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.loader != nullptr) {
            // Takes its own local reference under the lock, so another thread may replace or clear
            // the loader while this lookup is still using it.
            loader = env->NewLocalRef(state.loader);
            loadClass = state.loadClass;
        }
    }
    if (loader != nullptr) {
        // FindClass on a thread attached from native code asks the system class loader,
        // which may not know the app's classes; the app's own loader does.
        std::string dotted(classPath);
        // loadClass() expects dots where FindClass expects slashes: "java/lang/String" becomes
        // "java.lang.String".
        for (char& c : dotted) {
            if (c == '/') {
                c = '.';
            }
        }
        jstring name = newStringUTF(env, dotted);
        jobject found = name != nullptr ? env->CallObjectMethod(loader, loadClass, name) : nullptr;
        env->DeleteLocalRef(name);
        env->DeleteLocalRef(loader);
        // The exception is cleared before the result is judged. On failure the lookup goes on to
        // FindClass, which must not be called with an exception pending.
        if (!clearException(env) && found != nullptr) {
            return static_cast<jclass>(found);
        }
    }
    jclass found = env->FindClass(classPath);
    if (clearException(env)) {
        return nullptr;
    }
    return found;
}

bool Jni::getStaticMethodInfo(JniMethodInfo& info, const char* classPath, const char* name,
                              const char* descriptor) {
    // Emptied first, so after a failure every field is null and release() on it does nothing.
    info = JniMethodInfo{};
    if (classPath == nullptr || name == nullptr || descriptor == nullptr) {
        return false;
    }
    JNIEnv* env = getEnv();
    if (env == nullptr) {
        return false;
    }
    jclass found = findClass(env, classPath);
    if (found == nullptr) {
        return false;
    }
    jmethodID method = env->GetStaticMethodID(found, name, descriptor);
    // A missing method raises NoSuchMethodError, cleared here. The class reference is given back,
    // since the caller gets nothing to release.
    if (clearException(env) || method == nullptr) {
        env->DeleteLocalRef(found);
        return false;
    }
    info.env = env;
    info.classID = found;
    info.methodID = method;
    return true;
}

void Jni::release(JniMethodInfo& info) {
    if (info.env != nullptr && info.classID != nullptr) {
        info.env->DeleteLocalRef(info.classID);
    }
    // Nulling the class makes a second release harmless; the method ID goes with it because it is
    // of no use without its class.
    info.classID = nullptr;
    info.methodID = nullptr;
}

bool Jni::clearException(JNIEnv* env, const char* where) {
    if (env == nullptr || !env->ExceptionCheck()) {
        return false;
    }
    if (where == nullptr) {
        env->ExceptionClear();
        return true;
    }
    // The throwable is fetched before the clearing, which would lose it, and the clearing comes
    // before FindClass and toString(), which may not run with an exception pending.
    jthrowable thrown = env->ExceptionOccurred();
    env->ExceptionClear();
    std::string text = "(no description)";
    jclass objectClass = env->FindClass("java/lang/Object");
    jmethodID toString = objectClass != nullptr
                             ? env->GetMethodID(objectClass, "toString", "()Ljava/lang/String;")
                             : nullptr;
    if (toString != nullptr) {
        auto described = static_cast<jstring>(env->CallObjectMethod(thrown, toString));
        // toString() is Java code and may throw as well; that second exception is dropped and the
        // placeholder text stays.
        if (env->ExceptionCheck()) {
            env->ExceptionClear();
        } else {
            text = jstringToString(env, described);
        }
        env->DeleteLocalRef(described);
    }
    env->DeleteLocalRef(objectClass);
    env->DeleteLocalRef(thrown);
    log("Java exception in %s: %s", where, text.c_str());
    return true;
}

std::string Jni::jstringToString(JNIEnv* env, jstring text) {
    if (env == nullptr || text == nullptr) {
        return std::string();
    }
    const jsize length = env->GetStringLength(text);
    std::u16string units(static_cast<size_t>(length), u'\0');
    // Copies the raw UTF-16 units. GetStringUTFChars would give modified UTF-8, which writes
    // characters beyond U+FFFF as two encoded surrogates.
    env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(units.data()));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return std::string();
    }
    return utf16ToUtf8(units.data(), units.size());
}

jstring Jni::newStringUTF(JNIEnv* env, const std::string& text) {
    if (env == nullptr) {
        return nullptr;
    }
    const std::u16string units = utf8ToUtf16(text);
    // NewString takes UTF-16 with an explicit length, so embedded zero characters survive. JNI's
    // own NewStringUTF expects modified UTF-8 and stops at the first zero byte.
    jstring result = env->NewString(reinterpret_cast<const jchar*>(units.data()),
                                    static_cast<jsize>(units.size()));
    if (clearException(env)) {
        return nullptr;
    }
    return result;
}

}  // namespace engine
