#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

/// SHA-256 digests (FIPS 180-4), written as 64 lowercase hexadecimal digits.
class Sha256 {
public:
    /// The digest of a byte string as 64 lowercase hex digits.
    static std::string hex(std::string_view data);
    /// The digest of a file's bytes (read in 1 MiB pieces); nothing when it cannot be read or
    /// is no regular file (a device or a pipe).
    static std::optional<std::string> hexOfFile(const std::string& path);
};

}  // namespace engine
