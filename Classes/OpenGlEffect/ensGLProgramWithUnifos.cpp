// A shader program that remembers its uniform locations by name.
#include "OpenGlEffect/ensGLProgramWithUnifos.h"

#include <GLES2/gl2.h>

namespace ens {

// Sets shader uniforms by name, asking GL for each name's location once and keeping the answer in
// a map. Every setter goes through locationOf, then calls the glUniform function for its type and
// size, or nothing when the location is negative. Those calls write to the program currently in
// use, so this one must be linked and in use before a value is passed.
CGLProgramWithUnifos* CGLProgramWithUnifos::create() {
    auto* program = new CGLProgramWithUnifos();
    program->autorelease();
    return program;
}

// Whatever the first lookup returns is kept, -1 included, so a misspelt or optimised-out name
// costs one GL query and then only a map search.
int32_t CGLProgramWithUnifos::locationOf(const std::string& name) {
    const auto found = uniforms.find(name);
    if (found != uniforms.end()) {
        return found->second;
    }
    const int32_t location = getUniformLocation(name.c_str());
    uniforms.emplace(name, location);
    return location;
}

void CGLProgramWithUnifos::passUnifoValue1f(const std::string& name, float value) {
    const int32_t location = locationOf(name);
    // 0 is a valid location, so only negative values are skipped.
    if (location >= 0) {
        glUniform1f(location, value);
    }
}

void CGLProgramWithUnifos::passUnifoValue1i(const std::string& name, int value) {
    const int32_t location = locationOf(name);
    if (location >= 0) {
        glUniform1i(location, value);
    }
}

void CGLProgramWithUnifos::passUnifoValueNfv(const std::string& name, const float* values, int n) {
    passUnifoValueNfvN(name, values, n, 1);
}

// Reads n * count floats from `values`: n = 3 and count = 2 need 6. The name is looked up, and so
// cached, even when the other arguments make the call return early.
void CGLProgramWithUnifos::passUnifoValueNfvN(const std::string& name, const float* values, int n,
                                              int count) {
    const int32_t location = locationOf(name);
    if (location < 0 || values == nullptr || count <= 0) {
        return;
    }
    switch (n) {
        case 1:
            glUniform1fv(location, count, values);
            break;
        case 2:
            glUniform2fv(location, count, values);
            break;
        case 3:
            glUniform3fv(location, count, values);
            break;
        case 4:
            glUniform4fv(location, count, values);
            break;
        // GL has no vector of another size, so the uniform keeps its old value.
        default:
            break;
    }
}

void CGLProgramWithUnifos::passUnifoValueNiv(const std::string& name, const int* values, int n) {
    const int32_t location = locationOf(name);
    if (location < 0 || values == nullptr) {
        return;
    }
    switch (n) {
        case 1:
            glUniform1iv(location, 1, values);
            break;
        case 2:
            glUniform2iv(location, 1, values);
            break;
        case 3:
            glUniform3iv(location, 1, values);
            break;
        case 4:
            glUniform4iv(location, 1, values);
            break;
        default:
            break;
    }
}

// Reads n * n floats, column after column: with n = 4 the x translation is at index 12. OpenGL ES
// 2.0 accepts only GL_FALSE for the transpose argument.
void CGLProgramWithUnifos::passUnifoValueMatrixNfv(const std::string& name, const float* values,
                                                   int n) {
    const int32_t location = locationOf(name);
    if (location < 0 || values == nullptr) {
        return;
    }
    switch (n) {
        case 2:
            glUniformMatrix2fv(location, 1, GL_FALSE, values);
            break;
        case 3:
            glUniformMatrix3fv(location, 1, GL_FALSE, values);
            break;
        case 4:
            glUniformMatrix4fv(location, 1, GL_FALSE, values);
            break;
        default:
            break;
    }
}

}  // namespace ens
