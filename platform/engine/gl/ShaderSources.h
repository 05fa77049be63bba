#pragma once

#include <string>

namespace engine {

/// The vertex stage of textured, coloured drawing: "a_position" transformed by the mat4
/// uniform `matrixUniform`, "a_color" and "a_texCoord" passed on as "v_color" and
/// "v_texCoord".
std::string texturedVertexSource(const char* matrixUniform);

}  // namespace engine
