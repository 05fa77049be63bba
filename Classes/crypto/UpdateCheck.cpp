// Signature and digest checks of the hot update, on OpenSSL's libcrypto.
#include "crypto/UpdateCheck.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/zip/OpenSslPtr.h"
#include "engine/zip/Sha256.h"
#include "zel/build_settings.h"

namespace zelframe {

namespace crypto {

namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;

// Exactly `size` bytes written as 2 * size hexadecimal digits, or nothing.
std::optional<std::vector<unsigned char>> fromHex(std::string_view text, size_t size) {
    // Comparing the length first fixes the result size: a 32-byte key needs exactly 64 digits.
    if (text.size() != 2 * size) {
        return std::nullopt;
    }
    // A zero byte inside ends the copy's text early, so the length no longer matches.
    const std::string digits(text);
    std::vector<unsigned char> bytes(size);
    size_t length = 0;
    // The '\0' separator means that no separators are accepted between digits. With a zero byte at
    // position 10 of a 64-character text, only 5 bytes are decoded and the length test refuses it.
    if (OPENSSL_hexstr2buf_ex(bytes.data(), bytes.size(), &length, digits.c_str(), '\0') != 1 ||
        length != size) {
        return std::nullopt;
    }
    return bytes;
}

// Allows for the line end that a signature file usually has. Only the end is trimmed; a leading
// space still makes the signature too long.
std::string_view withoutTrailingSpace(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    return engine::Sha256::hex(bytes);
}

std::optional<std::string> sha256FileHex(const char* path) {
    return path == nullptr ? std::nullopt : engine::Sha256::hexOfFile(path);
}

// Every failing path sets `reason`, which must not be null; success leaves it untouched. The
// manifest is used byte for byte, so even a changed line end in it breaks the signature.
bool verifyManifestSignature(std::string_view manifest, std::string_view signature,
                             std::string_view publicKeyHex, std::string* reason) {
    const auto key = fromHex(publicKeyHex, kKeyBytes);
    if (!key) {
        *reason = "the game's update key is not 64 hexadecimal digits";
        return false;
    }
    const auto sig = fromHex(withoutTrailingSpace(signature), kSignatureBytes);
    if (!sig) {
        *reason = "the signature is not 128 hexadecimal digits";
        return false;
    }
    const engine::KeyPtr publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size()));
    const engine::DigestContextPtr context(EVP_MD_CTX_new());
    // The null tests come first, so initialisation only runs with a key and a context. No digest
    // is named because Ed25519 does its own hashing and libcrypto expects null there.
    if (!publicKey || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1) {
        *reason = "the game's update key is not an Ed25519 key";
        return false;
    }
    // Ed25519 is verified in one call over the whole message, not piece by piece. Only 1 means a
    // valid signature; 0 and negative error codes are both refused.
    if (EVP_DigestVerify(context.get(), sig->data(), sig->size(),
                         reinterpret_cast<const unsigned char*>(manifest.data()),
                         manifest.size()) != 1) {
        *reason = "the signature does not match the manifest under the game's update key";
        return false;
    }
    return true;
}

bool verifyManifestSignature(std::string_view manifest, std::string_view signature,
                             std::string* reason) {
    // The build setting is text, so it passes through the same hexadecimal and length checks as a
    // key given by a caller.
    return verifyManifestSignature(manifest, signature, ZEL_UPDATE_PUBLIC_KEY, reason);
}

}  // namespace crypto

}  // namespace zelframe
