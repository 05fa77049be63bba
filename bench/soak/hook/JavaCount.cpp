// The soak hook as the JVM's agent: the JNI function table's global-reference entries are
// wrapped so that references our code makes are counted until deleted, and the Java heap
// can be read after forced collections.
#include <jni.h>
#include <jvmti.h>

#include <atomic>
#include <mutex>
#include <unordered_set>

#include "SoakHook.h"

namespace soakhook {

namespace {

std::atomic<JavaVM*> gVm{nullptr};
std::atomic<bool> gWrapped{false};
JNINativeInterface_ gOriginal;  // the entries as they were, set once before wrapping

std::mutex gRefsMutex;
std::unordered_set<jobject>& refs() {
    static auto* set = new std::unordered_set<jobject>();
    return *set;
}

void keep(jobject ref) {
    Guard guard;
    std::lock_guard<std::mutex> lock(gRefsMutex);
    refs().insert(ref);
}

void drop(jobject ref) {
    Guard guard;
    std::lock_guard<std::mutex> lock(gRefsMutex);
    refs().erase(ref);
}

// Counts ref when the JNI call that made it came from caller in our code.
jobject keepIfOurs(jobject ref, void* caller) {
    if (ref != nullptr && fromOurCode(caller)) {
        keep(ref);
    }
    return ref;
}

// Stops counting ref, which is about to be deleted.
void dropIfAny(jobject ref) {
    if (ref != nullptr) {
        drop(ref);
    }
}

jobject JNICALL newGlobalRef(JNIEnv* env, jobject object) {
    return keepIfOurs(gOriginal.NewGlobalRef(env, object), __builtin_return_address(0));
}

void JNICALL deleteGlobalRef(JNIEnv* env, jobject ref) {
    dropIfAny(ref);
    gOriginal.DeleteGlobalRef(env, ref);
}

jweak JNICALL newWeakGlobalRef(JNIEnv* env, jobject object) {
    return keepIfOurs(gOriginal.NewWeakGlobalRef(env, object), __builtin_return_address(0));
}

void JNICALL deleteWeakGlobalRef(JNIEnv* env, jweak ref) {
    dropIfAny(ref);
    gOriginal.DeleteWeakGlobalRef(env, ref);
}

// The table can be replaced only once the VM is live.
void JNICALL onVmInit(jvmtiEnv* jvmti, JNIEnv* /*env*/, jthread /*thread*/) {
    jniNativeInterface* table = nullptr;
    if (jvmti->GetJNIFunctionTable(&table) != JVMTI_ERROR_NONE || table == nullptr) {
        return;
    }
    gOriginal = *table;
    table->NewGlobalRef = newGlobalRef;
    table->DeleteGlobalRef = deleteGlobalRef;
    table->NewWeakGlobalRef = newWeakGlobalRef;
    table->DeleteWeakGlobalRef = deleteWeakGlobalRef;
    if (jvmti->SetJNIFunctionTable(table) == JVMTI_ERROR_NONE) {
        gWrapped.store(true);
    }
    jvmti->Deallocate(reinterpret_cast<unsigned char*>(table));
}

JNIEnv* currentEnv() {
    JavaVM* vm = gVm.load();
    void* env = nullptr;
    if (vm == nullptr || vm->GetEnv(&env, JNI_VERSION_1_6) != JNI_OK) {
        return nullptr;
    }
    return static_cast<JNIEnv*>(env);
}

// Every call is followed by its exception check, as -Xcheck:jni asks of this code too.
long long heapAfterCollections(JNIEnv* env) {
    if (env->PushLocalFrame(8) != JNI_OK) {
        env->ExceptionClear();
        return -1;
    }
    long long used = -1;
    jclass system = env->FindClass("java/lang/System");
    jmethodID gc = system ? env->GetStaticMethodID(system, "gc", "()V") : nullptr;
    jclass runtimeClass = env->FindClass("java/lang/Runtime");
    jmethodID getRuntime =
        runtimeClass ? env->GetStaticMethodID(runtimeClass, "getRuntime", "()Ljava/lang/Runtime;")
                     : nullptr;
    jmethodID total = runtimeClass ? env->GetMethodID(runtimeClass, "totalMemory", "()J") : nullptr;
    jmethodID free = runtimeClass ? env->GetMethodID(runtimeClass, "freeMemory", "()J") : nullptr;
    if (!env->ExceptionCheck() && gc != nullptr && getRuntime != nullptr && total != nullptr &&
        free != nullptr) {
        // The second pass collects what the first one's reference processing let go.
        env->CallStaticVoidMethod(system, gc);
        if (!env->ExceptionCheck()) {
            env->CallStaticVoidMethod(system, gc);
        }
        jobject runtime =
            env->ExceptionCheck() ? nullptr : env->CallStaticObjectMethod(runtimeClass, getRuntime);
        if (runtime != nullptr && !env->ExceptionCheck()) {
            const jlong totalBytes = env->CallLongMethod(runtime, total);
            if (!env->ExceptionCheck()) {
                const jlong freeBytes = env->CallLongMethod(runtime, free);
                if (!env->ExceptionCheck()) {
                    used = static_cast<long long>(totalBytes - freeBytes);
                }
            }
        }
    }
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        used = -1;
    }
    env->PopLocalFrame(nullptr);
    return used;
}

}  // namespace

}  // namespace soakhook

extern "C" {

ZEL_SOAK_EXPORT JNIEXPORT jint JNICALL Agent_OnLoad(JavaVM* vm, char* /*options*/,
                                                    void* /*reserved*/) {
    soakhook::gVm.store(vm);
    jvmtiEnv* jvmti = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&jvmti), JVMTI_VERSION_1_2) != JNI_OK) {
        return JNI_ERR;
    }
    jvmtiEventCallbacks callbacks{};
    callbacks.VMInit = soakhook::onVmInit;
    if (jvmti->SetEventCallbacks(&callbacks, sizeof callbacks) != JVMTI_ERROR_NONE ||
        jvmti->SetEventNotificationMode(JVMTI_ENABLE, JVMTI_EVENT_VM_INIT, nullptr) !=
            JVMTI_ERROR_NONE) {
        return JNI_ERR;
    }
    return JNI_OK;
}

ZEL_SOAK_EXPORT long long zel_soak_java_refs(void) {
    if (!soakhook::gWrapped.load()) {
        return -1;
    }
    soakhook::Guard guard;
    std::lock_guard<std::mutex> lock(soakhook::gRefsMutex);
    return static_cast<long long>(soakhook::refs().size());
}

ZEL_SOAK_EXPORT long long zel_soak_java_heap(void) {
    JNIEnv* env = soakhook::currentEnv();
    return env != nullptr ? soakhook::heapAfterCollections(env) : -1;
}

ZEL_SOAK_EXPORT void* zel_soak_jni_env(void) {
    return soakhook::currentEnv();
}

}  // extern "C"
