#pragma once

// Binding errors start with the calling script's position: helpers to check and drop it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace zeltest {

/// `message` without the "file:line: " it starts with (the first ":<digits>: " of its first
/// line ends it); a failure (and the whole message) when it starts with none.
inline std::string afterScriptPosition(const std::string& message) {
    const size_t lineEnd = std::min(message.find('\n'), message.size());
    for (size_t colon = message.find(':'); colon < lineEnd; colon = message.find(':', colon + 1)) {
        size_t end = colon + 1;
        while (end < lineEnd && std::isdigit(static_cast<unsigned char>(message[end])) != 0) {
            ++end;
        }
        if (end > colon + 1 && message.compare(end, 2, ": ") == 0) {
            return message.substr(end + 2);
        }
    }
    ADD_FAILURE() << "no script position in front of: " << message;
    return message;
}

}  // namespace zeltest
