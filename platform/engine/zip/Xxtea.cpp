/*
 * Implements XXTEA on 32-bit words and wraps it for byte buffers of any length. encrypt() lays out
 * the data, zero padding and length as little-endian words and runs encryptWords() over them as
 * one block. decrypt() runs decryptWords() and then uses the length word and the padding to judge
 * whether the result is plausible. Both directions share mx(), the key loading and the round
 * formula, so a change to one of these makes existing ciphertext unreadable.
 */
#include "engine/zip/Xxtea.h"

#include <cstring>

namespace engine {
namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;

// The amount added to word p, from its neighbours y (next) and z (previous). Both p & 3 and e lie
// in 0..3, so their XOR is a valid key index: p = 5, e = 2 picks key[1 ^ 2] = key[3].
uint32_t mx(uint32_t sum, uint32_t y, uint32_t z, size_t p, uint32_t e, const uint32_t key[4]) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

// Assembled by shifts, so the result does not depend on the machine's byte order: 01 02 00 00
// gives 513.
uint32_t loadLe(const unsigned char* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

void storeLe(uint32_t word, unsigned char* bytes) {
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<unsigned char>(word >> (8 * i));
    }
}

void loadKey(const void* key, size_t keySize, uint32_t out[4]) {
    unsigned char bytes[16] = {};
    std::memcpy(bytes, key, keySize < 16 ? keySize : 16);
    for (size_t i = 0; i < 4; ++i) {
        out[i] = loadLe(bytes + 4 * i);
    }
}

// Up to three bytes after the last whole word would be dropped; both callers pass a multiple of 4.
std::vector<uint32_t> toWords(const unsigned char* bytes, size_t size) {
    std::vector<uint32_t> words(size / 4);
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = loadLe(bytes + 4 * i);
    }
    return words;
}

// Data words rounded up, plus the length word: 5 bytes give 3. Empty data would give 1, raised to
// 2 because the cipher does nothing below two words.
size_t wordCountFor(size_t size) {
    size_t n = (size + 3) / 4 + 1;
    return n < 2 ? 2 : n;
}

}  // namespace

void Xxtea::encryptWords(uint32_t* v, size_t n, const uint32_t key[4]) {
    if (n < 2) {
        return;
    }
    // Short blocks get more rounds: 32 for 2 words, 6 from 53 words on.
    uint32_t rounds = static_cast<uint32_t>(6 + 52 / n);
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    do {
        sum += kDelta;
        uint32_t e = (sum >> 2) & 3;
        size_t p = 0;
        for (; p < n - 1; ++p) {
            uint32_t y = v[p + 1];
            // z takes the new value of v[p], so each word feeds the next one.
            z = v[p] += mx(sum, y, z, p, e, key);
        }
        uint32_t y = v[0];
        // The words form a ring: the last one takes v[0], already changed in this round, as its
        // next neighbour. p equals n - 1 here.
        z = v[n - 1] += mx(sum, y, z, p, e, key);
    } while (--rounds != 0);
}

void Xxtea::decryptWords(uint32_t* v, size_t n, const uint32_t key[4]) {
    if (n < 2) {
        return;
    }
    uint32_t rounds = static_cast<uint32_t>(6 + 52 / n);
    // The value sum has after the last encryption round, modulo 2^32; it is stepped back to 0
    // below.
    uint32_t sum = rounds * kDelta;
    uint32_t y = v[0];
    do {
        uint32_t e = (sum >> 2) & 3;
        size_t p = n - 1;
        // Runs from the end to the front, because encryption changed v[p] using the old v[p + 1]
        // and the new v[p - 1]. In this order the former is already restored and the latter not
        // yet touched.
        for (; p > 0; --p) {
            uint32_t z = v[p - 1];
            y = v[p] -= mx(sum, y, z, p, e, key);
        }
        uint32_t z = v[n - 1];
        y = v[0] -= mx(sum, y, z, p, e, key);
        sum -= kDelta;
    } while (--rounds != 0);
}

std::vector<unsigned char> Xxtea::encrypt(const void* data, size_t size, const void* key,
                                          size_t keySize) {
    size_t n = wordCountFor(size);
    std::vector<unsigned char> block(4 * n, 0);
    if (size > 0) {
        std::memcpy(block.data(), data, size);
    }
    // "hello" becomes 12 bytes: the 5 letters, 3 zero bytes, then 05 00 00 00.
    storeLe(static_cast<uint32_t>(size), block.data() + 4 * (n - 1));
    std::vector<uint32_t> words = toWords(block.data(), block.size());
    uint32_t k[4];
    loadKey(key, keySize, k);
    encryptWords(words.data(), n, k);
    for (size_t i = 0; i < n; ++i) {
        storeLe(words[i], block.data() + 4 * i);
    }
    return block;
}

std::optional<std::vector<unsigned char>> Xxtea::decrypt(const void* data, size_t size,
                                                         const void* key, size_t keySize) {
    if (size < 8 || size % 4 != 0 || size / 4 > UINT32_MAX) {
        return std::nullopt;
    }
    size_t n = size / 4;
    std::vector<uint32_t> words = toWords(static_cast<const unsigned char*>(data), size);
    uint32_t k[4];
    loadKey(key, keySize, k);
    decryptWords(words.data(), n, k);
    size_t length = words[n - 1];
    // For 12 bytes n is 3, so only lengths 5 to 8 pass: 9 exceeds the 8 data bytes, and 4 would
    // have needed just 2 words.
    if (length > 4 * (n - 1) || wordCountFor(length) != n) {
        return std::nullopt;
    }
    std::vector<unsigned char> plain(4 * (n - 1));
    for (size_t i = 0; i + 1 < n; ++i) {
        storeLe(words[i], plain.data() + 4 * i);
    }
    for (size_t i = length; i < plain.size(); ++i) {
        if (plain[i] != 0) {
            return std::nullopt;
        }
    }
    plain.resize(length);
    return plain;
}

}  // namespace engine
