// What the soak's counting hook shares between its parts: who called, and the guard that
// keeps the hook's own work out of its counts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace soakhook {

/// Whether the hook counts in this process (the JVM of the game only, not the shell or the
/// servers zel-run starts); set once by the constructor.
bool active();

/// Reads the loaded objects' code ranges again; called after every dlopen and dlclose.
void rescanObjects();

/// Whether the allocation or JNI call being made on this thread was asked for by our code:
/// walking out from `caller`, the first frame in libzelgame decides yes, the first frame in
/// the JVM or Mesa decides no, frames in libraries between (libc, libstdc++, SQLite,
/// LuaJIT, libcurl, the hook itself) are passed over; a stack that ends undecided is no.
/// The address in libzelgame that decided, or 0 for no.
uintptr_t fromOurCode(const void* caller);

/// Where libzelgame is loaded, or 0 before it is.
uintptr_t ourBase();

/// True while this thread is inside the hook: allocations it makes then are not counted.
bool& inHook();

/// Sets inHook() for a scope; nests.
class Guard {
public:
    Guard() : was(inHook()) { inHook() = true; }
    ~Guard() { inHook() = was; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    bool was;
};

}  // namespace soakhook

/// The hook's entries are found by name: the JVM's agent entry, the allocation functions
/// it replaces and what the game reads through the FFI.
#define ZEL_SOAK_EXPORT __attribute__((visibility("default")))

extern "C" {
/// Live bytes and blocks allocated by our code (see fromOurCode) and not yet freed.
ZEL_SOAK_EXPORT long long zel_soak_native_bytes(void);
ZEL_SOAK_EXPORT long long zel_soak_native_blocks(void);
/// From now on blocks are marked as new; zel_soak_report_new lists those still live.
ZEL_SOAK_EXPORT void zel_soak_mark(void);
/// Writes to `path` the live blocks made since zel_soak_mark, by the place in libzelgame
/// that asked for them: "<blocks> <bytes> 0x<offset>" lines, most bytes first.
ZEL_SOAK_EXPORT int zel_soak_report_new(const char* path);
/// JNI global and weak global references made by our code and not yet deleted; -1 when the
/// hook was not loaded as the JVM's agent too.
ZEL_SOAK_EXPORT long long zel_soak_java_refs(void);
/// Used bytes of the Java heap after two forced collections; -1 without a JVM on this thread.
ZEL_SOAK_EXPORT long long zel_soak_java_heap(void);
/// The JNI environment of the calling thread, or null.
ZEL_SOAK_EXPORT void* zel_soak_jni_env(void);
/// 1 when the hook counts in this process.
ZEL_SOAK_EXPORT int zel_soak_active(void);
}
