// Optional vertex-array objects through the GLES 2 extension, looked up once.
#include "engine/gl/VertexArrays.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstring>

namespace engine::VertexArrays {

namespace {

// Finds glBindVertexArrayOES and calls it where the GL context lists the extension. Both public
// functions go through bindFunction(), whose static keeps the first answer, null included, for the
// rest of the process. The first call therefore needs a current GL context, since the extension
// list is read from it.
PFNGLBINDVERTEXARRAYOESPROC lookUp() {
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (extensions == nullptr || std::strstr(extensions, "GL_OES_vertex_array_object") == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<PFNGLBINDVERTEXARRAYOESPROC>(eglGetProcAddress("glBindVertexArrayOES"));
}

PFNGLBINDVERTEXARRAYOESPROC bindFunction() {
    static const PFNGLBINDVERTEXARRAYOESPROC function = lookUp();
    return function;
}

}  // namespace

bool isSupported() {
    return bindFunction() != nullptr;
}

void bind(uint32_t array) {
    if (PFNGLBINDVERTEXARRAYOESPROC function = bindFunction()) {
        function(array);
    }
}

}  // namespace engine::VertexArrays
