#pragma once

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdint>
#include <memory>
#include <string>

namespace zeltest {

/// OpenSSL's own DES-ECB, the reference the hand-written cipher is checked against.
class OpensslDes {
public:
    /// The shared instance; it loads OpenSSL 3's legacy provider (where DES lives) once.
    static OpensslDes& instance() {
        static OpensslDes des;
        return des;
    }

    /// Whether DES-ECB could be fetched from OpenSSL.
    bool available() const { return cipher != nullptr; }

    /// DES-ECB of `data` (a multiple of 8 bytes) under the 8-byte `key`, without padding.
    std::string encrypt(const std::string& key, const std::string& data) const {
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
            EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
        std::string out(data.size() + 8, '\0');
        int written = 0;
        int last = 0;
        if (!context ||
            EVP_EncryptInit_ex(context.get(), cipher, nullptr, bytes(key), nullptr) != 1 ||
            EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
            EVP_EncryptUpdate(context.get(), bytes(out), &written, bytes(data),
                              static_cast<int>(data.size())) != 1 ||
            EVP_EncryptFinal_ex(context.get(), bytes(out) + written, &last) != 1) {
            return {};
        }
        out.resize(static_cast<size_t>(written + last));
        return out;
    }

    /// One block as a 64-bit value, first byte most significant.
    uint64_t encrypt(uint64_t key, uint64_t block) const {
        const std::string out = encrypt(toBytes(key), toBytes(block));
        uint64_t value = 0;
        for (char c : out) {
            value = (value << 8) | static_cast<unsigned char>(c);
        }
        return value;
    }

    OpensslDes(const OpensslDes&) = delete;
    OpensslDes& operator=(const OpensslDes&) = delete;

private:
    OpensslDes() {
        legacyProvider = OSSL_PROVIDER_load(nullptr, "legacy");
        // Loading one provider explicitly stops the default one from loading by itself.
        defaultProvider = OSSL_PROVIDER_load(nullptr, "default");
        if (legacyProvider != nullptr && defaultProvider != nullptr) {
            cipher = EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr);
        }
    }
    ~OpensslDes() {
        EVP_CIPHER_free(cipher);
        if (legacyProvider != nullptr) {
            OSSL_PROVIDER_unload(legacyProvider);
        }
        if (defaultProvider != nullptr) {
            OSSL_PROVIDER_unload(defaultProvider);
        }
    }

    static std::string toBytes(uint64_t value) {
        std::string out(8, '\0');
        for (int i = 7; i >= 0; --i) {
            out[static_cast<size_t>(i)] = static_cast<char>(value & 0xFFu);
            value >>= 8;
        }
        return out;
    }
    static unsigned char* bytes(std::string& s) {
        return reinterpret_cast<unsigned char*>(s.data());
    }
    static const unsigned char* bytes(const std::string& s) {
        return reinterpret_cast<const unsigned char*>(s.data());
    }

    OSSL_PROVIDER* legacyProvider = nullptr;
    OSSL_PROVIDER* defaultProvider = nullptr;
    EVP_CIPHER* cipher = nullptr;
};

}  // namespace zeltest

/// Skips the current test when OpenSSL's DES is missing (no legacy provider installed).
#define ZEL_REQUIRE_OPENSSL_DES()                                                               \
    do {                                                                                        \
        if (!zeltest::OpensslDes::instance().available()) {                                     \
            GTEST_SKIP() << "OpenSSL's legacy provider (DES-ECB) could not be loaded; install " \
                            "the OpenSSL legacy module to run this check";                      \
        }                                                                                       \
    } while (false)
