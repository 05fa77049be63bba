// Compiling and linking GL shader programs, and their built-in uniforms.
#include "engine/gl/GlProgram.h"

#include <GLES2/gl2.h>

#include <vector>

#include "engine/core/Log.h"
#include "engine/gl/GlError.h"
#include "engine/gl/GlStateCache.h"
#include "engine/gl/MatrixStack.h"

namespace engine {

namespace {

std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, static_cast<GLsizei>(text.size()), nullptr, text.data());
    return text.data();
}

std::string programLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(program, static_cast<GLsizei>(text.size()), nullptr, text.data());
    return text.data();
}

}  // namespace

GlProgram* GlProgram::createWithSources(const char* vertexSource, const char* fragmentSource) {
    auto* program = new GlProgram();
    if (!program->initWithSources(vertexSource, fragmentSource) || !program->link()) {
        delete program;
        return nullptr;
    }
    program->updateUniforms();
    program->autorelease();
    return program;
}

GlProgram::~GlProgram() {
    if (vertexShader_ != 0) {
        glDeleteShader(vertexShader_);
    }
    if (fragmentShader_ != 0) {
        glDeleteShader(fragmentShader_);
    }
    GlStateCache::getInstance().deleteProgram(program_);
}

bool GlProgram::compile(uint32_t* shader, uint32_t type, const char* source) {
    *shader = glCreateShader(type);
    if (*shader == 0) {
        log_ = "glCreateShader failed (no GL context?)";
        log("GlProgram: %s", log_.c_str());
        return false;
    }
    glShaderSource(*shader, 1, &source, nullptr);
    glCompileShader(*shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        log_ = shaderLog(*shader);
        log("GlProgram: %s shader failed to compile: %s",
            type == GL_VERTEX_SHADER ? "vertex" : "fragment", log_.c_str());
        return false;
    }
    return true;
}

bool GlProgram::initWithSources(const char* vertexSource, const char* fragmentSource) {
    if (program_ != 0 || vertexSource == nullptr || fragmentSource == nullptr) {
        return false;
    }
    program_ = glCreateProgram();
    if (program_ == 0) {
        log_ = "glCreateProgram failed (no GL context?)";
        log("GlProgram: %s", log_.c_str());
        return false;
    }
    if (!compile(&vertexShader_, GL_VERTEX_SHADER, vertexSource) ||
        !compile(&fragmentShader_, GL_FRAGMENT_SHADER, fragmentSource)) {
        return false;
    }
    glAttachShader(program_, vertexShader_);
    glAttachShader(program_, fragmentShader_);
    glBindAttribLocation(program_, kVertexAttribPosition, kAttributePosition);
    glBindAttribLocation(program_, kVertexAttribColor, kAttributeColor);
    glBindAttribLocation(program_, kVertexAttribTexCoord, kAttributeTexCoord);
    ENGINE_CHECK_GL_ERROR();
    return true;
}

bool GlProgram::link() {
    if (program_ == 0 || vertexShader_ == 0 || fragmentShader_ == 0) {
        return false;
    }
    glLinkProgram(program_);
    // Shaders are no longer needed once linked.
    glDeleteShader(vertexShader_);
    glDeleteShader(fragmentShader_);
    vertexShader_ = 0;
    fragmentShader_ = 0;
    GLint ok = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        log_ = programLog(program_);
        log("GlProgram: link failed: %s", log_.c_str());
        return false;
    }
    return true;
}

void GlProgram::updateUniforms() {
    uPMatrix_ = getUniformLocation(kUniformPMatrix);
    uMVMatrix_ = getUniformLocation(kUniformMVMatrix);
    uMVPMatrix_ = getUniformLocation(kUniformMVPMatrix);
    uSampler_ = getUniformLocation(kUniformSampler);
    if (uSampler_ >= 0) {
        use();
        setUniform1i(uSampler_, 0);
    }
}

void GlProgram::use() {
    GlStateCache::getInstance().useProgram(program_);
}

void GlProgram::setUniformsForBuiltins() {
    setUniformsForBuiltins(MatrixStack::getInstance().top(MatrixKind::ModelView));
}

void GlProgram::setUniformsForBuiltins(const Mat4& modelView) {
    const Mat4& projection = MatrixStack::getInstance().top(MatrixKind::Projection);
    setUniformMatrix4(uPMatrix_, projection);
    setUniformMatrix4(uMVMatrix_, modelView);
    if (uMVPMatrix_ >= 0) {
        setUniformMatrix4(uMVPMatrix_, projection * modelView);
    }
}

int GlProgram::getUniformLocation(const char* name) const {
    return program_ == 0 ? -1 : glGetUniformLocation(program_, name);
}

int GlProgram::getAttribLocation(const char* name) const {
    return program_ == 0 ? -1 : glGetAttribLocation(program_, name);
}

void GlProgram::setUniform1f(int location, float value) {
    if (location >= 0) {
        glUniform1f(location, value);
    }
}

void GlProgram::setUniform1i(int location, int value) {
    if (location >= 0) {
        glUniform1i(location, value);
    }
}

void GlProgram::setUniform4f(int location, float x, float y, float z, float w) {
    if (location >= 0) {
        glUniform4f(location, x, y, z, w);
    }
}

void GlProgram::setUniformMatrix4(int location, const Mat4& matrix) {
    if (location >= 0) {
        glUniformMatrix4fv(location, 1, GL_FALSE, matrix.m);
    }
}

}  // namespace engine
