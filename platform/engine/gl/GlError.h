#pragma once

#include <cstdint>

namespace engine {

/// Reads one pending GL error; when there is one, logs
/// "OpenGL error 0x%04X in %s %s %d\n" with the code, file, function and line. Returns the
/// code (0 when none).
uint32_t checkGlError(const char* file, const char* function, int line);

}  // namespace engine

/// Checks for a GL error at the calling place.
#define ENGINE_CHECK_GL_ERROR() ::engine::checkGlError(__FILE__, __func__, __LINE__)
