#pragma once

#include <string>

#include "net/CharsetConverter.h"

namespace zelframe {

/// Converts GBK text to UTF-8 and keeps the result.
class Gb2312ToUtf8 : public CharsetConverter {
public:
    /// Converts text at once; a null text leaves the object's text null.
    explicit Gb2312ToUtf8(const char* text);

    /// The converted text (up to its first zero byte), by the same buffer rules.
    static std::string convert(const char* text);
};

}  // namespace zelframe
