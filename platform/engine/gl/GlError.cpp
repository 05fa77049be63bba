// Reads and logs pending GL errors with the place they were found.
#include "engine/gl/GlError.h"

#include <GLES2/gl2.h>

#include "engine/core/Log.h"

namespace engine {

uint32_t checkGlError(const char* file, const char* function, int line) {
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        log("OpenGL error 0x%04X in %s %s %d\n", error, file, function, line);
    }
    return error;
}

}  // namespace engine
