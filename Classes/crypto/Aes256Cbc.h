#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelframe {

/// AES-256-CBC with PKCS #7 padding for the script crypto table.
///
/// Format: a fresh random 16-byte IV, then the ciphertext of the padded text, so equal texts
/// give different results. Keys: the first 32 key bytes, a shorter key filled with zero bytes.
class Aes256Cbc {
public:
    /// IV followed by the ciphertext; nothing when the random source or the cipher fails.
    static std::optional<std::string> encrypt(std::string_view text, std::string_view key);
    /// The text back from IV and ciphertext; nothing when the data is too short, not whole
    /// blocks, or its padding does not check out (the usual sign of a wrong key).
    static std::optional<std::string> decrypt(std::string_view data, std::string_view key);
};

}  // namespace zelframe
