// Ed25519 keys of the update's publisher on OpenSSL's libcrypto.
#include "server/update/SigningKey.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/zip/Digest.h"

namespace zelupdate {

// Wraps one OpenSSL private key that signs bytes and gives its public half as hexadecimal text. A
// key comes into being either from a PEM file or from the random generator, and both ways end in
// the private constructor, so a SigningKey object always has a key behind it. The holder below
// owns the OpenSSL handle and frees it exactly once, when the SigningKey goes. Signing and
// exporting only read the key and report failure as an empty string.
struct SigningKey::Key {
    explicit Key(EVP_PKEY* key) : pkey(key) {}
    ~Key() { EVP_PKEY_free(pkey); }
    EVP_PKEY* pkey;
};

SigningKey::SigningKey(std::unique_ptr<Key> owned) : key(std::move(owned)) {}

// Defined here and not in the header because unique_ptr needs the complete Key type to delete it.
SigningKey::~SigningKey() = default;

// `error` is written without a null check, so the caller must pass a real string.
std::unique_ptr<SigningKey> SigningKey::load(const std::string& path, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot read the signing key " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    EVP_PKEY* pkey = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    // The null test comes first because the type query needs a key. PEM also carries RSA or EC
    // keys, which are refused here.
    if (pkey == nullptr || EVP_PKEY_get_id(pkey) != EVP_PKEY_ED25519) {
        // Freeing null does nothing, so one call serves both refusals.
        EVP_PKEY_free(pkey);
        *error = "the signing key " + path + " is no Ed25519 private key in PEM form";
        return nullptr;
    }
    // make_unique cannot reach the private constructor, hence the plain new.
    return std::unique_ptr<SigningKey>(new SigningKey(std::make_unique<Key>(pkey)));
}

std::unique_ptr<SigningKey> SigningKey::generate() {
    EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (pkey == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<SigningKey>(new SigningKey(std::make_unique<Key>(pkey)));
}

bool SigningKey::save(const std::string& path, std::string* error) const {
    // O_EXCL: a key is never overwritten, and never readable by others even for a moment.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        *error = "cannot write " + path;
        return false;
    }
    // No cipher is given, so the PEM is not encrypted and the file mode alone limits who can read
    // it.
    const bool written =
        PEM_write_PrivateKey(file, key->pkey, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // fclose comes first in the condition so that it runs even after a failed write. Its result
    // matters too: buffered bytes may reach the disk only here.
    if (std::fclose(file) != 0 || !written) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

std::string SigningKey::publicKeyHex() const {
    // An Ed25519 public key is 32 bytes, which gives 64 digits.
    unsigned char raw[32];
    size_t size = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key->pkey, raw, &size) != 1) {
        return std::string();
    }
    return engine::lowerHex(raw, size);
}

std::string SigningKey::sign(std::string_view bytes) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char signature[64];
    size_t size = sizeof signature;
    // Ed25519 takes no separate digest, so the digest argument is null and the message goes in
    // with one call instead of updates. The chain stops at the first failure, so a null context is
    // never used.
    const bool signedOk =
        context != nullptr &&
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key->pkey) == 1 &&
        EVP_DigestSign(context, signature, &size,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == 1;
    EVP_MD_CTX_free(context);
    return signedOk ? engine::lowerHex(signature, size) : std::string();
}

}  // namespace zelupdate
