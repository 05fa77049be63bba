#pragma once

#include <string>

#include "net/CharsetConverter.h"

namespace zelframe {

/// Converts UTF-8 text to GBK and keeps the result.
class Utf8ToGb2312 : public CharsetConverter {
public:
    /// Converts text at once; a null text leaves the object's text null.
    explicit Utf8ToGb2312(const char* text);

    /// The converted text (up to its first zero byte), by the same buffer rules.
    static std::string convert(const char* text);
};

}  // namespace zelframe
