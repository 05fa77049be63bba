// Shader texts that more than one program is built from.
#include "engine/gl/ShaderSources.h"

namespace engine {

namespace {

// TRANSFORM is defined ahead of this text as the matrix uniform's name.
const char* const kTexturedVertex = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform mat4 TRANSFORM;
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
    gl_Position = TRANSFORM * a_position;
    v_color = a_color;
    v_texCoord = a_texCoord;
}
)";

const char* const kTexturedFragmentInputs = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_texture0;
varying vec4 v_color;
varying vec2 v_texCoord;
)";

}  // namespace

std::string texturedVertexSource(const char* matrixUniform) {
    return "#define TRANSFORM " + std::string(matrixUniform) + "\n" + kTexturedVertex;
}

std::string texturedFragmentSource(const char* mainFunction) {
    return kTexturedFragmentInputs + std::string(mainFunction);
}

}  // namespace engine
