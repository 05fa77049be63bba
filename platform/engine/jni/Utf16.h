#pragma once

#include <cstddef>
#include <string>

namespace engine {

/// UTF-16 code units of UTF-8 text; each invalid or truncated sequence becomes U+FFFD.
std::u16string utf8ToUtf16(const std::string& text);

/// UTF-8 text of UTF-16 code units; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(const char16_t* units, size_t count);

}  // namespace engine
