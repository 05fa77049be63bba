// Shader programs by name, the built-in ones made on first use.
#include "engine/gl/ProgramCache.h"

#include "engine/core/Log.h"

namespace engine {

namespace {

const char* const kUColorVertex = R"(
attribute vec4 a_position;
uniform mat4 u_MVPMatrix;
uniform float u_pointSize;
void main() {
    gl_Position = u_MVPMatrix * a_position;
    gl_PointSize = u_pointSize;
}
)";

const char* const kUColorFragment = R"(
precision mediump float;
uniform vec4 u_color;
void main() {
    gl_FragColor = u_color;
}
)";

const char* const kTextureNoMVVertex = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform mat4 u_PMatrix;
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
    gl_Position = u_PMatrix * a_position;
    v_color = a_color;
    v_texCoord = a_texCoord;
}
)";

const char* const kTextureNoMVFragment = R"(
precision mediump float;
uniform sampler2D u_texture0;
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
    gl_FragColor = v_color * texture2D(u_texture0, v_texCoord);
}
)";

// Returns a program with one reference owned by the caller (no autorelease pool involved:
// built-ins may be built outside a frame).
GlProgram* buildProgram(const char* vertexSource, const char* fragmentSource) {
    auto* program = new GlProgram();
    if (!program->initWithSources(vertexSource, fragmentSource) || !program->link()) {
        program->release();
        return nullptr;
    }
    program->updateUniforms();
    return program;
}

GlProgram* buildBuiltin(const std::string& name) {
    if (name == ProgramCache::kPositionUColor) {
        GlProgram* program = buildProgram(kUColorVertex, kUColorFragment);
        if (program != nullptr) {
            program->use();
            program->setUniform1f(program->getUniformLocation("u_pointSize"), 1.0f);
        }
        return program;
    }
    if (name == ProgramCache::kPositionTextureColorNoMV) {
        return buildProgram(kTextureNoMVVertex, kTextureNoMVFragment);
    }
    return nullptr;
}

}  // namespace

ProgramCache& ProgramCache::getInstance() {
    // Never destroyed: at process exit the GL context may already be gone.
    static ProgramCache* instance = new ProgramCache();
    return *instance;
}

GlProgram* ProgramCache::getProgram(const std::string& name) {
    auto found = programs.find(name);
    if (found != programs.end()) {
        return found->second;
    }
    GlProgram* program = buildBuiltin(name);
    if (program == nullptr) {
        return nullptr;
    }
    addProgram(program, name);
    program->release();  // the cache's reference remains
    return program;
}

void ProgramCache::addProgram(GlProgram* program, const std::string& name) {
    if (program == nullptr) {
        return;
    }
    program->retain();
    auto found = programs.find(name);
    if (found != programs.end()) {
        found->second->release();
        found->second = program;
    } else {
        programs.emplace(name, program);
    }
}

void ProgramCache::clear() {
    for (auto& entry : programs) {
        entry.second->release();
    }
    programs.clear();
}

}  // namespace engine
