#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace engine {

/// XXTEA (corrected block TEA) over byte buffers, with a 16-byte key.
///
/// Wire format of encrypt(): the plaintext of L bytes, zero bytes up to a multiple of 4, then
/// L as a 32-bit little-endian word; at least two words (8 bytes) in all. These words, read
/// little-endian, are enciphered as one XXTEA block. The ciphertext is thus
/// 4 * max(2, ceil(L / 4) + 1) bytes. decrypt() rejects a buffer whose size is not such a
/// length, whose stored length does not fit its size, or whose padding is not zero, so most
/// tampering and every wrong key is detected (not authenticated: this is not a MAC).
///
/// Keys: the first 16 key bytes, a shorter key filled with zero bytes.
class Xxtea {
public:
    /// The plaintext wrapped and enciphered as described above.
    static std::vector<unsigned char> encrypt(const void* data, size_t size, const void* key,
                                              size_t keySize);
    /// The plaintext back, or nothing when the buffer is not a ciphertext under this key.
    static std::optional<std::vector<unsigned char>> decrypt(const void* data, size_t size,
                                                             const void* key, size_t keySize);
    /// decrypt() where the bytes lie: on success the plaintext is the first bytes of `data`
    /// and its length is returned. On failure the buffer holds garbage and nothing is
    /// returned. No allocation, no copy; any alignment.
    static std::optional<size_t> decryptInPlace(unsigned char* data, size_t size, const void* key,
                                                size_t keySize);

    /// encrypt() of a byte string with a byte-string key.
    static std::vector<unsigned char> encrypt(std::string_view data, std::string_view key) {
        return encrypt(data.data(), data.size(), key.data(), key.size());
    }
    /// decrypt() of a byte string with a byte-string key.
    static std::optional<std::vector<unsigned char>> decrypt(std::string_view data,
                                                             std::string_view key) {
        return decrypt(data.data(), data.size(), key.data(), key.size());
    }

    /// The raw cipher: enciphers n >= 2 words in place (nothing happens for fewer).
    static void encryptWords(uint32_t* words, size_t n, const uint32_t key[4]);
    /// The raw cipher: deciphers n >= 2 words in place (nothing happens for fewer).
    static void decryptWords(uint32_t* words, size_t n, const uint32_t key[4]);
};

}  // namespace engine
