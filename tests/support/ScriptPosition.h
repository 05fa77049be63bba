#pragma once

// Binding errors start with the calling script's position: helpers to check and drop it.

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace zeltest {

/// `message` without the "file:line: " it starts with; a failure (and the whole message)
/// when it starts with none.
inline std::string afterScriptPosition(const std::string& message) {
    static const std::regex position("^[^\n]*?:[0-9]+: ");
    std::smatch found;
    if (!std::regex_search(message, found, position)) {
        ADD_FAILURE() << "no script position in front of: " << message;
        return message;
    }
    return found.suffix().str();
}

}  // namespace zeltest
