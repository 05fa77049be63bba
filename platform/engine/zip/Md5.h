#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

/// MD5 digests (RFC 1321), written as 32 lowercase hexadecimal digits.
class Md5 {
public:
    /// The 16 digest bytes of the data.
    static std::array<unsigned char, 16> digest(const void* data, size_t size);
    /// The digest of the data as 32 lowercase hex digits.
    static std::string hex(const void* data, size_t size);
    /// The digest of a byte string as 32 lowercase hex digits.
    static std::string hex(std::string_view data) { return hex(data.data(), data.size()); }
    /// The digest of a file's bytes (read in 1 MiB pieces); nothing when it cannot be read or
    /// is no regular file (a device or a pipe).
    static std::optional<std::string> hexOfFile(const std::string& path);
    /// The digest bytes as 32 lowercase hex digits.
    static std::string toHex(const std::array<unsigned char, 16>& digest);
};

}  // namespace engine
