#pragma once

#include <cstdint>

namespace engine {

/// Vertex-array objects of the GL_OES_vertex_array_object extension, where the context has
/// it. The engine itself draws without them; code that may meet one bound unbinds it first.
namespace VertexArrays {

/// Whether the current context offers vertex-array objects (asked once, on first call).
bool isSupported();
/// Binds `array` (0 unbinds); does nothing where they are not supported.
void bind(uint32_t array);

}  // namespace VertexArrays

}  // namespace engine
