#pragma once

#include <string>

namespace engine {

/// The vertex stage of textured, coloured drawing: "a_position" transformed by the mat4
/// uniform `matrixUniform`, "a_color" and "a_texCoord" passed on as "v_color" and
/// "v_texCoord".
std::string texturedVertexSource(const char* matrixUniform);

/// A fragment stage fed by texturedVertexSource(): the float precision, the sampler
/// "u_texture0" and the inputs "v_color" and "v_texCoord", declared ahead of `mainFunction`.
std::string texturedFragmentSource(const char* mainFunction);

}  // namespace engine
