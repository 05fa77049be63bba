#pragma once

#include <cstdint>

namespace zeltest {

/// Calls of operator new so far, on every thread of the process (the binary that links
/// counting_allocator.cpp replaces the global allocation functions).
uint64_t AllocationCount();

/// Calls of malloc, calloc and realloc so far that did not come from operator new, on every
/// thread.
uint64_t MallocCount();

}  // namespace zeltest
