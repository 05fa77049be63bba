#pragma once

#include <string>
#include <vector>

namespace zelframe {

/// Parsing of the JSON parameter texts scripts pass to named service calls.
class SdkBase {
public:
    /// The process's one instance, created on first use (safe from any thread).
    static SdkBase* getInstance();

    /// The string elements, in order, of a JSON array text (each up to its first NUL);
    /// other elements are skipped. Empty when the text is not one strict JSON array.
    std::vector<std::string> SeparateParams(const std::string& text) const;

    /// The partner-platform flag of a parameter text: the first element being the literal
    /// true when the text is a non-empty JSON array; true in every other case.
    bool ParseFlag(const std::string& text) const;

    virtual ~SdkBase() = default;

private:
    SdkBase() = default;
};

}  // namespace zelframe
