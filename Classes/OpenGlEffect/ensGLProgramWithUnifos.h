#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/gl/GlProgram.h"

namespace ens {

/// A shader program whose uniforms are set by name. Locations are looked up on first use
/// and kept; a name the program lacks maps to -1 and setting it does nothing. The setters
/// address the program in use, so call use() first.
class CGLProgramWithUnifos : public engine::GlProgram {
public:
    /// A new autoreleased program, not yet compiled.
    static CGLProgramWithUnifos* create();

    /// Sets a float.
    void passUnifoValue1f(const std::string& name, float value);
    /// Sets an int (or a sampler's texture unit).
    void passUnifoValue1i(const std::string& name, int value);
    /// Sets a vector of `n` floats (1 to 4 components).
    void passUnifoValueNfv(const std::string& name, const float* values, int n);
    /// Sets an array of `count` vectors of `n` floats each (1 to 4 components).
    void passUnifoValueNfvN(const std::string& name, const float* values, int n, int count);
    /// Sets a vector of `n` ints (1 to 4 components).
    void passUnifoValueNiv(const std::string& name, const int* values, int n);
    /// Sets an n x n matrix (n of 2 to 4), column-major.
    void passUnifoValueMatrixNfv(const std::string& name, const float* values, int n);

    /// The uniform locations looked up so far.
    const std::map<std::string, int32_t>& getUniforms() const { return uniforms; }

private:
    std::map<std::string, int32_t> uniforms;

    int32_t locationOf(const std::string& name);
};

}  // namespace ens
