// Base64 encoding and decoding (RFC 4648).
#include "engine/zip/Base64.h"

#include <openssl/evp.h>

#include <climits>

namespace engine {

std::string Base64::encode(const void* data, size_t size) {
    if (size == 0) {
        return {};
    }
    // Three bytes become four characters, and EVP_EncodeBlock counts in int; this bound keeps the
    // text length within it. Larger input gives an empty string.
    if (size > static_cast<size_t>(INT_MAX / 4 * 3)) {
        return {};
    }
    // EVP_EncodeBlock also writes a closing NUL, hence the extra byte: 5 bytes of data need 4 * 2
    // + 1 = 9. The resize then drops it.
    std::string text(4 * ((size + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                  static_cast<const unsigned char*>(data), static_cast<int>(size));
    text.resize(static_cast<size_t>(written));
    return text;
}

std::optional<std::vector<unsigned char>> Base64::decode(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            clean.push_back(c);
        }
    }
    if (clean.size() % 4 != 0 || clean.size() > INT_MAX) {
        return std::nullopt;
    }
    if (clean.empty()) {
        return std::vector<unsigned char>{};
    }
    // EVP_DecodeBlock takes "=" as zero bits; it must only end the text, at most twice.
    size_t padding = 0;
    while (padding < clean.size() && clean[clean.size() - 1 - padding] == '=') {
        ++padding;
    }
    // In "T=Q=" one "=" ends the text but the first is at index 1, before 3, so it is refused.
    // Without any "=", find gives npos, which is never smaller.
    if (padding > 2 || clean.find('=') < clean.size() - padding) {
        return std::nullopt;
    }
    std::vector<unsigned char> bytes(clean.size() / 4 * 3);
    int written =
        EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                        static_cast<int>(clean.size()));
    if (written < 0) {
        return std::nullopt;
    }
    // The decoder counts three bytes for every four characters, padding included: "TQ==" gives 3,
    // less 2, so one byte.
    bytes.resize(static_cast<size_t>(written) - padding);
    return bytes;
}

}  // namespace engine
