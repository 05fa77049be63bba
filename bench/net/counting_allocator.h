#pragma once

#include <cstdint>

namespace zelbench {

/// Calls of operator new so far, on every thread of the process (the binary that links
/// counting_allocator.cpp replaces the global allocation functions).
uint64_t AllocationCount();

}  // namespace zelbench
