// Shader texts that more than one program is built from.
#include "engine/gl/ShaderSources.h"

namespace engine {

std::string texturedVertexSource(const char* matrixUniform) {
    const std::string matrix = matrixUniform;
    return "\n"
           "attribute vec4 a_position;\n"
           "attribute vec2 a_texCoord;\n"
           "attribute vec4 a_color;\n"
           "uniform mat4 " +
           matrix +
           ";\n"
           "varying vec4 v_color;\n"
           "varying vec2 v_texCoord;\n"
           "void main() {\n"
           "    gl_Position = " +
           matrix +
           " * a_position;\n"
           "    v_color = a_color;\n"
           "    v_texCoord = a_texCoord;\n"
           "}\n";
}

std::string texturedFragmentSource(const char* mainFunction) {
    return std::string(
               "\n"
               "#ifdef GL_ES\n"
               "precision mediump float;\n"
               "#endif\n"
               "uniform sampler2D u_texture0;\n"
               "varying vec4 v_color;\n"
               "varying vec2 v_texCoord;\n") +
           mainFunction;
}

}  // namespace engine
