#pragma once

#include <cstdint>
#include <string>

#include "engine/core/RefCounted.h"
#include "engine/gl/Mat4.h"

namespace engine {

/// A linked GL shader program. Attributes "a_position", "a_color" and "a_texCoord" are bound
/// to locations 0, 1 and 2. Built-in uniforms, set by setUniformsForBuiltins() when the
/// shader declares them: "u_PMatrix", "u_MVMatrix", "u_MVPMatrix" (mat4) and "u_texture0"
/// (sampler on texture unit 0).
class GlProgram : public RefCounted {
public:
    /// Attribute and built-in uniform names.
    static constexpr const char* kAttributePosition = "a_position";
    static constexpr const char* kAttributeColor = "a_color";
    static constexpr const char* kAttributeTexCoord = "a_texCoord";
    static constexpr const char* kUniformPMatrix = "u_PMatrix";
    static constexpr const char* kUniformMVMatrix = "u_MVMatrix";
    static constexpr const char* kUniformMVPMatrix = "u_MVPMatrix";
    static constexpr const char* kUniformSampler = "u_texture0";

    /// A compiled and linked program (autoreleased), or null with the compiler log logged.
    static GlProgram* createWithSources(const char* vertexSource, const char* fragmentSource);

    GlProgram() = default;
    ~GlProgram() override;

    /// Compiles both shaders and binds the standard attribute locations; false on error.
    bool initWithSources(const char* vertexSource, const char* fragmentSource);
    /// Links the program; false (log kept) on error.
    bool link();
    /// Looks up the built-in uniform locations and points the sampler at unit 0.
    void updateUniforms();
    /// initWithSources(), link() and updateUniforms() in one: true when the program is ready
    /// to use, false (log kept) on error.
    bool build(const char* vertexSource, const char* fragmentSource);

    /// Makes the program current (through the state cache).
    void use();
    /// Sets the built-in matrices from the matrix stacks.
    void setUniformsForBuiltins();
    /// Sets the built-in matrices from the projection stack and `modelView`.
    void setUniformsForBuiltins(const Mat4& modelView);

    /// Location of a uniform, -1 when absent.
    int getUniformLocation(const char* name) const;
    /// Location of an attribute, -1 when absent.
    int getAttribLocation(const char* name) const;
    /// Sets a float uniform (on the program in use).
    void setUniform1f(int location, float value);
    /// Sets an int uniform (on the program in use).
    void setUniform1i(int location, int value);
    /// Sets a vec4 uniform (on the program in use).
    void setUniform4f(int location, float x, float y, float z, float w);
    /// Sets a mat4 uniform (on the program in use).
    void setUniformMatrix4(int location, const Mat4& matrix);

    /// The GL program name.
    uint32_t getProgram() const { return program; }
    /// The last compile or link log.
    const std::string& getLog() const { return infoLog; }

private:
    uint32_t program = 0;
    uint32_t vertexShader = 0;
    uint32_t fragmentShader = 0;
    int uPMatrix = -1;
    int uMVMatrix = -1;
    int uMVPMatrix = -1;
    int uSampler = -1;
    std::string infoLog;

    bool compile(uint32_t* shader, uint32_t type, const char* source);
};

}  // namespace engine
