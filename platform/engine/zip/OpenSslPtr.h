// Owning pointers to libcrypto's objects, each freed by the function OpenSSL gives its kind.
#pragma once

#include <openssl/evp.h>

#include <memory>

namespace engine {

/// A deleter calling Free: one for each of libcrypto's object kinds.
template <auto Free>
struct OpenSslFree {
    template <class T>
    void operator()(T* object) const {
        Free(object);
    }
};

/// A digest (or signature) context, freed with EVP_MD_CTX_free.
using DigestContextPtr = std::unique_ptr<EVP_MD_CTX, OpenSslFree<&EVP_MD_CTX_free>>;
/// A cipher context, freed with EVP_CIPHER_CTX_free.
using CipherContextPtr = std::unique_ptr<EVP_CIPHER_CTX, OpenSslFree<&EVP_CIPHER_CTX_free>>;
/// A key, freed with EVP_PKEY_free.
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree<&EVP_PKEY_free>>;

}  // namespace engine
