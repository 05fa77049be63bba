#pragma once

#include <map>
#include <string>

#include "engine/gl/GlProgram.h"

namespace engine {

/// Shader programs by name, including the built-in ones.
class ProgramCache {
public:
    /// Position attribute, uniform colour "u_color" (vec4) and point size "u_pointSize";
    /// vertices are transformed by the model-view-projection matrix.
    static constexpr const char* kPositionUColor = "engine.position_ucolor";
    /// Position, texture coordinate and colour attributes; vertices arrive in world space and
    /// are transformed by the projection only (no model-view).
    static constexpr const char* kPositionTextureColorNoMV = "engine.position_texture_color_nomv";

    /// The cache of the GL thread's context.
    static ProgramCache& getInstance();

    ProgramCache() = default;
    ProgramCache(const ProgramCache&) = delete;
    ProgramCache& operator=(const ProgramCache&) = delete;

    /// The program under `name`; built-in programs are built on first use (needs a current
    /// context). Null when unknown or when building failed.
    GlProgram* getProgram(const std::string& name);
    /// Keeps `program` (retained) under `name`, replacing any earlier one.
    void addProgram(GlProgram* program, const std::string& name);
    /// Builds a program from the two sources and keeps it under `name`, replacing any earlier
    /// one (needs a current context). Null, with the compile or link log logged, on error.
    GlProgram* addProgramFromSources(const std::string& name, const char* vertexSource,
                                     const char* fragmentSource);
    /// Drops every program (for example when the GL context is replaced).
    void clear();

private:
    std::map<std::string, GlProgram*> programs;
};

}  // namespace engine
