// SHA-256 digests of bytes and files as lowercase hexadecimal.
#include "engine/zip/Sha256.h"

#include <openssl/evp.h>

#include "engine/zip/Digest.h"

namespace engine {

std::string Sha256::hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // Sets `size` to 32, the part of the larger buffer that SHA-256 fills, so lowerHex writes 64
    // digits.
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
    return lowerHex(digest, size);
}

std::optional<std::string> Sha256::hexOfFile(const std::string& path) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // On failure `digest` and `size` are not set, so they are read only after this test.
    if (!digestOfFile(path, EVP_sha256(), digest, &size)) {
        return std::nullopt;
    }
    return lowerHex(digest, size);
}

}  // namespace engine
