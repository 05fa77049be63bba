#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// Base64 of RFC 4648 (standard alphabet, "=" padding).
class Base64 {
public:
    /// The data as one line of padded Base64.
    static std::string encode(const void* data, size_t size);
    /// encode() of a byte string.
    static std::string encode(std::string_view data) { return encode(data.data(), data.size()); }
    /// The bytes of padded Base64 text (whitespace ignored); nothing when it is not Base64.
    static std::optional<std::vector<unsigned char>> decode(std::string_view text);
};

}  // namespace engine
