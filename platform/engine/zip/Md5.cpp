// MD5 digests of bytes and files as lowercase hexadecimal.
#include "engine/zip/Md5.h"

#include <openssl/evp.h>

#include "engine/zip/Digest.h"

namespace engine {

std::array<unsigned char, 16> Md5::digest(const void* data, size_t size) {
    std::array<unsigned char, 16> out{};
    // The length is not asked for, since an MD5 digest is always 16 bytes, just what `out` holds.
    EVP_Digest(data, size, out.data(), nullptr, EVP_md5(), nullptr);
    return out;
}

std::string Md5::hex(const void* data, size_t size) {
    return toHex(digest(data, size));
}

std::optional<std::string> Md5::hexOfFile(const std::string& path) {
    // digestOfFile requires room for the largest digest OpenSSL has; `size` then says how much was
    // filled, 16 bytes for MD5.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!digestOfFile(path, EVP_md5(), digest, &size)) {
        return std::nullopt;
    }
    return lowerHex(digest, size);
}

std::string Md5::toHex(const std::array<unsigned char, 16>& digest) {
    return lowerHex(digest.data(), digest.size());
}

}  // namespace engine
