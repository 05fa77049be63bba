// Shader programs by name, the built-in ones made on first use.
#include "engine/gl/ProgramCache.h"

#include "engine/gl/ShaderSources.h"

namespace engine {

namespace {

// Maps names to shader programs and holds one reference to each program stored. getProgram() asks
// the map first, so a program added under a built-in name takes the built-in's place; otherwise it
// builds the built-in ones on demand. New programs enter through addProgram(), which retains them
// and releases the one they replace. The pointers handed out are borrowed, so a caller that keeps
// one past clear() or a replacement needs its own reference.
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

const char* const kTextureNoMVFragmentMain = R"(
void main() {
    gl_FragColor = v_color * texture2D(u_texture0, v_texCoord);
}
)";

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
    if (name == kPositionUColor) {
        GlProgram* program = addProgramFromSources(name, kUColorVertex, kUColorFragment);
        if (program != nullptr) {
            // GL ES 2 sets uniforms on the program in use, and a uniform is zero after linking, so
            // the program is bound before the point size becomes 1.
            program->use();
            program->setUniform1f(program->getUniformLocation("u_pointSize"), 1.0f);
        }
        return program;
    }
    if (name == kPositionTextureColorNoMV) {
        const std::string vertex = texturedVertexSource(GlProgram::kUniformPMatrix);
        const std::string fragment = texturedFragmentSource(kTextureNoMVFragmentMain);
        // A failed build is not stored, so the next request for this name compiles again.
        return addProgramFromSources(name, vertex.c_str(), fragment.c_str());
    }
    return nullptr;
}

void ProgramCache::addProgram(GlProgram* program, const std::string& name) {
    if (program == nullptr) {
        return;
    }
    // Retaining comes before the release below, so storing the same program again under its name
    // cannot free it in between.
    program->retain();
    auto found = programs.find(name);
    if (found != programs.end()) {
        found->second->release();
        found->second = program;
    } else {
        programs.emplace(name, program);
    }
}

GlProgram* ProgramCache::addProgramFromSources(const std::string& name, const char* vertexSource,
                                               const char* fragmentSource) {
    // Our own reference, not an autoreleased one: built-ins may be built outside a frame.
    auto* program = new GlProgram();
    if (!program->build(vertexSource, fragmentSource)) {
        program->release();
        return nullptr;
    }
    addProgram(program, name);
    program->release();  // the cache's reference remains
    return program;
}

void ProgramCache::clear() {
    for (auto& entry : programs) {
        entry.second->release();
    }
    programs.clear();
}

}  // namespace engine
