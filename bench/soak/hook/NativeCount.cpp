// The soak's allocation hook: every malloc-family call and operator new of the process goes
// through here; blocks our code asked for are kept in a table until they are freed, so the
// live bytes of our own code are known exactly, whatever the JVM and Mesa do beside it.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "SoakHook.h"

extern "C" {
// glibc's own entry points. Calling them directly avoids both recursion into the wrappers below
// and a dlsym lookup, which can itself allocate.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace soakhook {

namespace {

// Set once, by start(). Until then, and for good in processes other than java, allocations pass
// through uncounted.
bool gActive = false;

// The table's own nodes come straight from glibc, never through the hook.
template <typename T>
struct RawAllocator {
    using value_type = T;
    RawAllocator() = default;
    template <typename U>
    RawAllocator(const RawAllocator<U>& /*other*/) {}
    // Aborts instead of throwing, since an exception from here would unwind out of malloc into
    // callers that don't expect one.
    T* allocate(size_t n) {
        void* memory = __libc_malloc(n * sizeof(T));
        if (memory == nullptr) {
            std::abort();
        }
        return static_cast<T*>(memory);
    }
    void deallocate(T* pointer, size_t /*n*/) { __libc_free(pointer); }
    template <typename U>
    bool operator==(const RawAllocator<U>& /*other*/) const {
        // The allocator has no state, so memory taken through one copy can be given back through
        // another.
        return true;
    }
    template <typename U>
    bool operator!=(const RawAllocator<U>& /*other*/) const {
        return false;
    }
};

struct Block {
    size_t size;
    uintptr_t site;  // where in libzelgame it was asked for
    bool isNew;      // made after zel_soak_mark
};

using Blocks = std::unordered_map<void*, Block, std::hash<void*>, std::equal_to<void*>,
                                  RawAllocator<std::pair<void* const, Block>>>;

constexpr size_t kShards = 64;

// Each shard has its own lock, so threads working on different blocks seldom wait for each other.
struct Shard {
    std::mutex mutex;
    Blocks blocks;
};

Shard* shards() {
    // Never destroyed: frees arrive until the process's last moment.
    alignas(Shard) static unsigned char memory[kShards * sizeof(Shard)];
    // Built by placement new into static storage, so no destructor is registered for the shards
    // and the table itself needs no heap.
    static Shard* table = [] {
        auto* first = reinterpret_cast<Shard*>(memory);
        for (size_t i = 0; i < kShards; i++) {
            new (&first[i]) Shard();
        }
        return first;
    }();
    return table;
}

Shard& shardOf(const void* pointer) {
    // Blocks are 16-byte aligned on 64-bit glibc, so the low four bits carry nothing; without the
    // shift only 4 of the 64 shards would be used. Address 0x1230 becomes 0x123, or 291, and lands
    // in shard 35.
    return shards()[(reinterpret_cast<uintptr_t>(pointer) >> 4) % kShards];
}

std::atomic<long long> gBytes{0};
std::atomic<long long> gBlocks{0};
std::atomic<long long> gTracked{0};  // entries in the table, for the free path's shortcut
std::atomic<bool> gMarked{false};

void track(void* pointer, size_t size, uintptr_t site) {
    Guard guard;
    Shard& shard = shardOf(pointer);
    {
        std::lock_guard<std::mutex> lock(shard.mutex);
        // isNew is fixed at this moment. A block that realloc enters again after the mark
        // therefore counts as new, even if it was first made before it.
        shard.blocks[pointer] = {size, site, gMarked.load(std::memory_order_relaxed)};
    }
    gTracked.fetch_add(1, std::memory_order_relaxed);
    gBytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    gBlocks.fetch_add(1, std::memory_order_relaxed);
}

// The block as it was counted, or false when it is not ours.
bool untrack(void* pointer, Block* block) {
    // Spares the lock while nothing is tracked. A block of ours was entered before its address was
    // handed out, so whoever frees it sees a count above zero.
    if (gTracked.load(std::memory_order_relaxed) == 0) {
        return false;
    }
    Shard& shard = shardOf(pointer);
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto found = shard.blocks.find(pointer);
    if (found == shard.blocks.end()) {
        return false;
    }
    *block = found->second;
    shard.blocks.erase(found);
    gTracked.fetch_sub(1, std::memory_order_relaxed);
    gBytes.fetch_sub(static_cast<long long>(block->size), std::memory_order_relaxed);
    gBlocks.fetch_sub(1, std::memory_order_relaxed);
    return true;
}

// inHook is per thread: while one thread is busy inside the hook its own allocations are skipped,
// and other threads go on being counted.
bool counting() {
    return gActive && !inHook();
}

// Returns pointer unchanged, counted or not. The size recorded is the one asked for, not what
// glibc rounds it up to.
void* allocated(void* pointer, size_t size, const void* caller) {
    if (pointer != nullptr && counting()) {
        const uintptr_t site = fromOurCode(caller);
        if (site != 0) {
            track(pointer, size, site);
        }
    }
    return pointer;
}

void release(void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    Block block{};
    // Must come before the free. Once glibc has the block back it may give the same address to
    // another thread, and this call would then erase that thread's new entry. The result doesn't
    // matter, as foreign blocks are freed too.
    untrack(pointer, &block);
    __libc_free(pointer);
}

void* newBlock(size_t size, const void* caller) {
    // operator new may not return null for size 0, so one byte is requested, while the table still
    // records 0.
    void* pointer = allocated(__libc_malloc(size == 0 ? 1 : size), size, caller);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}

// Only the JVM's process counts: zel-run's shell, sed and the servers pass straight through.
__attribute__((constructor)) void start() {
    // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
    char exe[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0) {
        return;
    }
    const char* slash = std::strrchr(exe, '/');
    // Compares the whole last path component, so bin/java matches and bin/javac does not.
    if (std::strcmp(slash != nullptr ? slash + 1 : exe, "java") != 0) {
        return;
    }
    shards();
    rescanObjects();
    // Last on purpose: the shards and code ranges must exist before the first block is counted,
    // since without ranges no caller is recognised as ours.
    gActive = true;
}

}  // namespace

bool active() {
    return gActive;
}

}  // namespace soakhook

using soakhook::allocated;
using soakhook::release;

extern "C" {

ZEL_SOAK_EXPORT void* malloc(size_t size) {
    // The return address has to be taken in the exported function itself. One level further in, it
    // would point into this library instead of at the caller.
    return allocated(__libc_malloc(size), size, __builtin_return_address(0));
}

ZEL_SOAK_EXPORT void* calloc(size_t count, size_t size) {
    // The product may wrap, but __libc_calloc then returns null and allocated() ignores the size.
    return allocated(__libc_calloc(count, size), count * size, __builtin_return_address(0));
}

ZEL_SOAK_EXPORT void free(void* pointer) {
    release(pointer);
}

ZEL_SOAK_EXPORT void* realloc(void* pointer, size_t size) {
    if (pointer == nullptr) {
        return allocated(__libc_malloc(size), size, __builtin_return_address(0));
    }
    if (size == 0) {
        release(pointer);
        return nullptr;
    }
    // The block keeps its owner: ours stays ours at its new size, theirs stays theirs.
    soakhook::Block before{};
    // Taken out before the call, because __libc_realloc may free the old address and another
    // thread may receive it at once.
    const bool ours = soakhook::untrack(pointer, &before);
    void* moved = __libc_realloc(pointer, size);
    if (ours) {
        // Growing 100 bytes to 300 takes 100 off the total and adds 300, with the block count
        // unchanged in the end. If realloc fails the old block is still alive, so it goes back
        // under its old address and size. The original site is kept in both cases.
        soakhook::track(moved != nullptr ? moved : pointer, moved != nullptr ? size : before.size,
                        before.site);
    }
    return moved;
}

ZEL_SOAK_EXPORT void* memalign(size_t alignment, size_t size) {
    return allocated(__libc_memalign(alignment, size), size, __builtin_return_address(0));
}

ZEL_SOAK_EXPORT void* aligned_alloc(size_t alignment, size_t size) {
    return allocated(__libc_memalign(alignment, size), size, __builtin_return_address(0));
}

ZEL_SOAK_EXPORT int posix_memalign(void** out, size_t alignment, size_t size) {
    // A power of two shares no bit with itself minus one: 24 & 23 is 16, so 24 is refused. Errors
    // are returned as codes, and out is left untouched.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* pointer = allocated(__libc_memalign(alignment, size), size, __builtin_return_address(0));
    if (pointer == nullptr) {
        return ENOMEM;
    }
    *out = pointer;
    return 0;
}

ZEL_SOAK_EXPORT void* valloc(size_t size) {
    return allocated(__libc_memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size), size,
                     __builtin_return_address(0));
}

ZEL_SOAK_EXPORT long long zel_soak_native_bytes(void) {
    return soakhook::gBytes.load();
}

ZEL_SOAK_EXPORT long long zel_soak_native_blocks(void) {
    return soakhook::gBlocks.load();
}

// One way: nothing sets the flag back. Blocks already in the table keep isNew false, and the
// totals are not reset.
ZEL_SOAK_EXPORT void zel_soak_mark(void) {
    soakhook::gMarked.store(true);
}

// Sums the live blocks made since the mark by call site and writes one line per site: blocks,
// bytes, offset. Returns the number of sites, or -1 when the file can't be opened. Shards are
// locked one after another, so with other threads running the result is not a snapshot of a single
// instant.
ZEL_SOAK_EXPORT int zel_soak_report_new(const char* path) {
    using soakhook::Block;
    soakhook::Guard guard;
    struct Site {
        long long blocks = 0;
        long long bytes = 0;
    };
    std::unordered_map<uintptr_t, Site> sites;
    for (size_t i = 0; i < soakhook::kShards; i++) {
        soakhook::Shard& shard = soakhook::shards()[i];
        std::lock_guard<std::mutex> lock(shard.mutex);
        for (const auto& entry : shard.blocks) {
            if (entry.second.isNew) {
                Site& site = sites[entry.second.site];
                site.blocks++;
                site.bytes += static_cast<long long>(entry.second.size);
            }
        }
    }
    std::vector<std::pair<uintptr_t, Site>> sorted(sites.begin(), sites.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.second.bytes > b.second.bytes; });
    FILE* out = std::fopen(path, "w");
    if (out == nullptr) {
        return -1;
    }
    const uintptr_t base = soakhook::ourBase();
    for (const auto& [address, site] : sorted) {
        // A site is a return address, just past its call; one less falls inside the call, so
        // addr2line names the right line. Site 0x7f0000001235 with base 0x7f0000000000 prints
        // 0x1234.
        std::fprintf(out, "%lld %lld 0x%zx\n", site.blocks, site.bytes,
                     static_cast<size_t>(address - base - 1));
    }
    std::fclose(out);
    return static_cast<int>(sorted.size());
}

ZEL_SOAK_EXPORT int zel_soak_active(void) {
    return soakhook::gActive ? 1 : 0;
}

}  // extern "C"

// operator new answers to its own caller, so a new in our code needs no walk.
ZEL_SOAK_EXPORT void* operator new(size_t size) {
    return soakhook::newBlock(size, __builtin_return_address(0));
}

ZEL_SOAK_EXPORT void* operator new[](size_t size) {
    return soakhook::newBlock(size, __builtin_return_address(0));
}

ZEL_SOAK_EXPORT void* operator new(size_t size, const std::nothrow_t& /*tag*/) noexcept {
    // Unlike newBlock, passes a null result on to the caller instead of throwing.
    return allocated(__libc_malloc(size == 0 ? 1 : size), size, __builtin_return_address(0));
}

ZEL_SOAK_EXPORT void* operator new[](size_t size, const std::nothrow_t& /*tag*/) noexcept {
    return allocated(__libc_malloc(size == 0 ? 1 : size), size, __builtin_return_address(0));
}

ZEL_SOAK_EXPORT void operator delete(void* pointer) noexcept {
    release(pointer);
}

ZEL_SOAK_EXPORT void operator delete[](void* pointer) noexcept {
    release(pointer);
}

// The size argument isn't needed: the totals go down by the size stored when the block was
// tracked.
ZEL_SOAK_EXPORT void operator delete(void* pointer, size_t /*size*/) noexcept {
    release(pointer);
}

ZEL_SOAK_EXPORT void operator delete[](void* pointer, size_t /*size*/) noexcept {
    release(pointer);
}
