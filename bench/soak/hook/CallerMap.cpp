// Who made a call: the loaded objects' code ranges, each marked ours, foreign or between,
// and the walk out through the calling thread's stack that finds the first one that decides.
#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unwind.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "SoakHook.h"

namespace soakhook {

namespace {

enum class Owner : unsigned char { between, ours, foreign };

struct Range {
    uintptr_t start;
    uintptr_t end;
    uintptr_t base;  // the object's load address, for offsets addr2line reads
    Owner owner;
};

// A table is never changed once published, and never freed: a walk on another thread may
// still read an old one. dlopen happens a few dozen times in a run.
struct Table {
    size_t count;
    Range* ranges;  // right after the table in the same mapping
};

std::atomic<const Table*> gTable{nullptr};
std::mutex gRescan;

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

Owner ownerOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* base = slash != nullptr ? slash + 1 : path;
    if (startsWith(base, "libzelgame")) {
        return Owner::ours;
    }
    // The program itself (the java launcher) and everything of the JDK.
    if (*path == '\0' || std::strstr(path, "/jvm/") != nullptr) {
        return Owner::foreign;
    }
    // Mesa and the GL dispatch: their caches answer to the driver, not to our calls.
    static const char* const kMesa[] = {"libEGL",    "libGLES",     "libGL",  "libgallium",
                                        "libglapi",  "libLLVM",     "libgbm", "libdrm",
                                        "libvulkan", "libxshmfence"};
    for (const char* prefix : kMesa) {
        if (startsWith(base, prefix)) {
            return Owner::foreign;
        }
    }
    if (std::strstr(path, "/dri/") != nullptr) {
        return Owner::foreign;
    }
    return Owner::between;
}

struct Scan {
    Range* ranges;
    size_t count;
    size_t capacity;
};

int collect(dl_phdr_info* info, size_t /*size*/, void* data) {
    auto* scan = static_cast<Scan*>(data);
    const char* name = info->dlpi_name != nullptr ? info->dlpi_name : "";
    // The vDSO has a name of its own and no file: between.
    const Owner owner = ownerOf(name);
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0) {
            continue;
        }
        if (scan->count == scan->capacity) {
            return 1;
        }
        const uintptr_t start = info->dlpi_addr + header.p_vaddr;
        scan->ranges[scan->count++] = {start, start + header.p_memsz, info->dlpi_addr, owner};
    }
    return 0;
}

Owner lookUp(uintptr_t address) {
    const Table* table = gTable.load(std::memory_order_acquire);
    if (table == nullptr) {
        return Owner::between;
    }
    // Ranges are sorted by start and do not overlap: the last one starting at or below.
    size_t low = 0, high = table->count;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (table->ranges[middle].start <= address) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low == 0 || address >= table->ranges[low - 1].end) {
        return Owner::between;
    }
    return table->ranges[low - 1].owner;
}

struct Walk {
    Owner decided = Owner::between;
    uintptr_t site = 0;
    int frames = 0;
};

_Unwind_Reason_Code step(_Unwind_Context* context, void* data) {
    auto* walk = static_cast<Walk*>(data);
    const uintptr_t ip = _Unwind_GetIP(context);
    if (ip == 0 || ++walk->frames > 96) {
        return _URC_END_OF_STACK;
    }
    walk->decided = lookUp(ip - 1);
    walk->site = ip;
    return walk->decided == Owner::between ? _URC_NO_REASON : _URC_END_OF_STACK;
}

}  // namespace

void rescanObjects() {
    Guard guard;
    std::lock_guard<std::mutex> lock(gRescan);
    constexpr size_t kCapacity = 8192;
    const size_t bytes = sizeof(Table) + kCapacity * sizeof(Range);
    void* memory =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return;
    }
    auto* table = static_cast<Table*>(memory);
    table->ranges = reinterpret_cast<Range*>(table + 1);
    Scan scan{table->ranges, 0, kCapacity};
    dl_iterate_phdr(collect, &scan);
    table->count = scan.count;
    for (size_t i = 1; i < scan.count; i++) {
        const Range moving = table->ranges[i];
        size_t k = i;
        for (; k > 0 && table->ranges[k - 1].start > moving.start; k--) {
            table->ranges[k] = table->ranges[k - 1];
        }
        table->ranges[k] = moving;
    }
    gTable.store(table, std::memory_order_release);
}

uintptr_t fromOurCode(const void* caller) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(caller);
    const Owner direct = lookUp(address - 1);
    if (direct != Owner::between) {
        return direct == Owner::ours ? address : 0;
    }
    Guard guard;
    Walk walk;
    _Unwind_Backtrace(step, &walk);
    return walk.decided == Owner::ours ? walk.site : 0;
}

uintptr_t ourBase() {
    const Table* table = gTable.load(std::memory_order_acquire);
    for (size_t i = 0; table != nullptr && i < table->count; i++) {
        if (table->ranges[i].owner == Owner::ours) {
            return table->ranges[i].base;
        }
    }
    return 0;
}

bool& inHook() {
    static thread_local bool inside __attribute__((tls_model("initial-exec"))) = false;
    return inside;
}

}  // namespace soakhook

// The JVM loads libzelgame, and Mesa its driver, through dlopen: the ranges follow.
extern "C" ZEL_SOAK_EXPORT void* dlopen(const char* file, int mode) {
    using Open = void* (*)(const char*, int);
    static Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    void* handle = real(file, mode);
    if (handle != nullptr && soakhook::active()) {
        soakhook::rescanObjects();
    }
    return handle;
}

extern "C" ZEL_SOAK_EXPORT int dlclose(void* handle) {
    using Close = int (*)(void*);
    static Close real = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
    const int result = real(handle);
    if (soakhook::active()) {
        soakhook::rescanObjects();
    }
    return result;
}
