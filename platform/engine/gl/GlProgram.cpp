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

// The info log of a shader or a program, read through that kind's two queries.
std::string infoLogOf(GLuint object, void (*getParameter)(GLuint, GLenum, GLint*),
                      void (*getLog)(GLuint, GLsizei, GLsizei*, GLchar*)) {
    // GL_INFO_LOG_LENGTH counts the terminating zero, and is 0 when there is no log. The buffer
    // therefore gets at least one zeroed byte: a length of 0 gives a one-byte buffer and returns
    // an empty string.
    GLint length = 0;
    getParameter(object, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 1), '\0');
    getLog(object, static_cast<GLsizei>(text.size()), nullptr, text.data());
    return text.data();
}

}  // namespace

// The new object goes to the autorelease pool only once build() has succeeded. Until then nothing
// else refers to it, so a failed one can be deleted directly, and its destructor frees whatever GL
// objects it had already made.
GlProgram* GlProgram::createWithSources(const char* vertexSource, const char* fragmentSource) {
    auto* program = new GlProgram();
    if (!program->build(vertexSource, fragmentSource)) {
        delete program;
        return nullptr;
    }
    program->autorelease();
    return program;
}

GlProgram::~GlProgram() {
    // The shader names are nonzero only when link() did not get as far as deleting them, for
    // example after a compile error.
    if (vertexShader != 0) {
        glDeleteShader(vertexShader);
    }
    if (fragmentShader != 0) {
        glDeleteShader(fragmentShader);
    }
    // Deletion goes through the cache so that it forgets the name. GL may hand the same name out
    // again, and useProgram() would then skip a call that is needed.
    GlStateCache::getInstance().deleteProgram(program);
}

// The new shader name is stored through the pointer before compiling, so a shader that fails to
// compile still belongs to the object and is freed by the destructor.
bool GlProgram::compile(uint32_t* shader, uint32_t type, const char* source) {
    *shader = glCreateShader(type);
    if (*shader == 0) {
        infoLog = "glCreateShader failed (no GL context?)";
        log("GlProgram: %s", infoLog.c_str());
        return false;
    }
    glShaderSource(*shader, 1, &source, nullptr);
    glCompileShader(*shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        infoLog = infoLogOf(*shader, glGetShaderiv, glGetShaderInfoLog);
        log("GlProgram: %s shader failed to compile: %s",
            type == GL_VERTEX_SHADER ? "vertex" : "fragment", infoLog.c_str());
        return false;
    }
    return true;
}

bool GlProgram::initWithSources(const char* vertexSource, const char* fragmentSource) {
    // A nonzero program means an earlier attempt was made, even a failed one, so each object can
    // be initialised once.
    if (program != 0 || vertexSource == nullptr || fragmentSource == nullptr) {
        return false;
    }
    program = glCreateProgram();
    if (program == 0) {
        infoLog = "glCreateProgram failed (no GL context?)";
        log("GlProgram: %s", infoLog.c_str());
        return false;
    }
    // The vertex shader goes first, and when it fails the fragment shader is not created, so
    // infoLog holds the first error.
    if (!compile(&vertexShader, GL_VERTEX_SHADER, vertexSource) ||
        !compile(&fragmentShader, GL_FRAGMENT_SHADER, fragmentSource)) {
        return false;
    }
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    // Attribute bindings take effect at the next link, so they must be made before link() runs.
    glBindAttribLocation(program, kVertexAttribPosition, kAttributePosition);
    glBindAttribLocation(program, kVertexAttribColor, kAttributeColor);
    glBindAttribLocation(program, kVertexAttribTexCoord, kAttributeTexCoord);
    ENGINE_CHECK_GL_ERROR();
    return true;
}

bool GlProgram::link() {
    if (program == 0 || vertexShader == 0 || fragmentShader == 0) {
        return false;
    }
    glLinkProgram(program);
    // Shaders are no longer needed once linked.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    // Zeroing the names keeps the destructor from deleting them a second time and makes another
    // link() return false.
    vertexShader = 0;
    fragmentShader = 0;
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        infoLog = infoLogOf(program, glGetProgramiv, glGetProgramInfoLog);
        log("GlProgram: link failed: %s", infoLog.c_str());
        return false;
    }
    return true;
}

void GlProgram::updateUniforms() {
    uPMatrix = getUniformLocation(kUniformPMatrix);
    uMVMatrix = getUniformLocation(kUniformMVMatrix);
    uMVPMatrix = getUniformLocation(kUniformMVPMatrix);
    uSampler = getUniformLocation(kUniformSampler);
    // A sampler's unit is stored in the program itself, so setting it once here is enough.
    // glUniform calls act on the current program, hence use() first.
    if (uSampler >= 0) {
        use();
        setUniform1i(uSampler, 0);
    }
}

// The order is fixed: uniform locations exist only after a successful link, so updateUniforms()
// comes last and is skipped on failure.
bool GlProgram::build(const char* vertexSource, const char* fragmentSource) {
    if (!initWithSources(vertexSource, fragmentSource) || !link()) {
        return false;
    }
    updateUniforms();
    return true;
}

void GlProgram::use() {
    GlStateCache::getInstance().useProgram(program);
}

void GlProgram::setUniformsForBuiltins() {
    setUniformsForBuiltins(MatrixStack::getInstance().top(MatrixKind::ModelView));
}

// The program must already be current, because the setters write to whichever program is in use.
// Matrices the shader does not declare have location -1 and are skipped by the setters.
void GlProgram::setUniformsForBuiltins(const Mat4& modelView) {
    const Mat4& projection = MatrixStack::getInstance().top(MatrixKind::Projection);
    setUniformMatrix4(uPMatrix, projection);
    setUniformMatrix4(uMVMatrix, modelView);
    // This check spares the matrix product when the shader does not use it. The model-view matrix
    // stands on the right, so it is applied to a vertex first.
    if (uMVPMatrix >= 0) {
        setUniformMatrix4(uMVPMatrix, projection * modelView);
    }
}

int GlProgram::getUniformLocation(const char* name) const {
    return program == 0 ? -1 : glGetUniformLocation(program, name);
}

int GlProgram::getAttribLocation(const char* name) const {
    return program == 0 ? -1 : glGetAttribLocation(program, name);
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
        // GL_FALSE means no transpose, the one value ES 2.0 accepts, so GL reads the 16 floats
        // column by column.
        glUniformMatrix4fv(location, 1, GL_FALSE, matrix.m);
    }
}

}  // namespace engine
