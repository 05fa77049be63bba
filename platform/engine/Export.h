#pragma once

/// Marks the few symbols the shared library exports (JNI and Lua entry points).
#define ZEL_EXPORT __attribute__((visibility("default")))
