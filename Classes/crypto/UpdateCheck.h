#pragma once

// What a hot update is checked with before anything of it is installed: the publisher's
// signature over the manifest's bytes and the SHA-256 of every file.

#include <optional>
#include <string>
#include <string_view>

namespace zelframe {

namespace crypto {

/// SHA-256 of the bytes as 64 lowercase hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

/// SHA-256 of the regular file at file-system path `path` as 64 lowercase hexadecimal digits,
/// read in pieces; nothing when it cannot be opened or read to its end, or is no regular file.
std::optional<std::string> sha256FileHex(const char* path);

/// Whether `signature` (128 hexadecimal digits of an Ed25519 signature, trailing spaces and
/// line ends allowed) signs exactly `manifest` under `publicKeyHex` (64 hexadecimal digits).
/// False with `reason` (one short phrase) otherwise.
bool verifyManifestSignature(std::string_view manifest, std::string_view signature,
                             std::string_view publicKeyHex, std::string* reason);

/// The same under the build's update key (ZEL_UPDATE_PUBLIC_KEY).
bool verifyManifestSignature(std::string_view manifest, std::string_view signature,
                             std::string* reason);

}  // namespace crypto

}  // namespace zelframe
