#pragma once

// The publisher's Ed25519 key that signs the hot update's manifests.

#include <memory>
#include <string>
#include <string_view>

namespace zelupdate {

/// An Ed25519 private key: loaded from a PEM file, or made anew.
class SigningKey {
public:
    /// The key in PEM file `path` (PKCS #8, as `openssl genpkey -algorithm ed25519` writes);
    /// null with `error` when it cannot be read or is no Ed25519 private key.
    static std::unique_ptr<SigningKey> load(const std::string& path, std::string* error);
    /// A new random key; null when the random source fails.
    static std::unique_ptr<SigningKey> generate();

    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    /// Writes the private key as PEM to a new file `path`, readable by its owner only; false
    /// with `error` when `path` exists or cannot be written.
    bool save(const std::string& path, std::string* error) const;
    /// The public key as 64 lowercase hexadecimal digits, the game's build setting's form.
    std::string publicKeyHex() const;
    /// The signature of `bytes` as 128 lowercase hexadecimal digits.
    std::string sign(std::string_view bytes) const;

    struct Key;

private:
    explicit SigningKey(std::unique_ptr<Key> owned);
    std::unique_ptr<Key> key;
};

}  // namespace zelupdate
