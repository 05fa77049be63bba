// XXTEA over 32-bit words, and the length-carrying byte format on top of it.
#include "engine/zip/Xxtea.h"

#include <cstring>

namespace engine {
namespace {

// Enciphers and deciphers blocks of 32-bit words in place, and wraps byte strings into such
// blocks. encipher() and decipher() are written against a small get/set view, so the same rounds
// serve native words and raw bytes. encrypt() pads, appends the length, loads the key and then
// enciphers; decryptInPlace() reverses this and checks the length word and the padding before it
// reports a length. decrypt() runs it on a copy.
constexpr uint32_t kDelta = 0x9E3779B9u;

// Both directions must pass the same sum, y, z, p and e for a word, since decipher() subtracts
// exactly what encipher() added. The key index stays in 0..3 because e does: p = 5 and e = 2 give
// 1 ^ 2 = 3.
uint32_t mx(uint32_t sum, uint32_t y, uint32_t z, size_t p, uint32_t e, const uint32_t key[4]) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

uint32_t fromLe(uint32_t word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap32(word);
#else
    return word;
#endif
}

// Word views the cipher runs on: native words, or little-endian words in a byte buffer of any
// alignment (the loads and stores compile to plain moves on little-endian machines).
struct NativeWords {
    uint32_t* words;
    uint32_t get(size_t i) const { return words[i]; }
    void set(size_t i, uint32_t value) const { words[i] = value; }
};

struct LeBytes {
    unsigned char* bytes;
    uint32_t get(size_t i) const {
        uint32_t word;
        std::memcpy(&word, bytes + 4 * i, 4);
        return fromLe(word);
    }
    void set(size_t i, uint32_t value) const {
        const uint32_t word = fromLe(value);
        std::memcpy(bytes + 4 * i, &word, 4);
    }
};

template <typename Words>
void encipher(Words v, size_t n, const uint32_t key[4]) {
    if (n < 2) {
        return;
    }
    // Short blocks get more rounds: 32 for n = 2, 11 for n = 10, and 6 once n passes 52.
    uint32_t rounds = static_cast<uint32_t>(6 + 52 / n);
    uint32_t sum = 0;
    // The words form a ring, so the left neighbour of word 0 is the last word.
    uint32_t z = v.get(n - 1);
    do {
        sum += kDelta;
        const uint32_t e = (sum >> 2) & 3;
        size_t p = 0;
        for (; p < n - 1; ++p) {
            const uint32_t y = v.get(p + 1);
            z = v.get(p) + mx(sum, y, z, p, e, key);
            v.set(p, z);
        }
        // p is now n - 1, and word 0 already holds this round's new value.
        const uint32_t y = v.get(0);
        z = v.get(n - 1) + mx(sum, y, z, p, e, key);
        v.set(n - 1, z);
    } while (--rounds != 0);
}

template <typename Words>
void decipher(Words v, size_t n, const uint32_t key[4]) {
    if (n < 2) {
        return;
    }
    const uint32_t rounds = static_cast<uint32_t>(6 + 52 / n);
    // The product wraps modulo 2^32 to the very sum encipher() ended on.
    uint32_t sum = rounds * kDelta;
    uint32_t y = v.get(0);
    for (uint32_t round = 0; round < rounds; ++round) {
        const uint32_t e = (sum >> 2) & 3;
        // Words are undone last to first, so mx() sees the neighbours encipher() saw.
        size_t p = n - 1;
        for (; p > 0; --p) {
            const uint32_t z = v.get(p - 1);
            y = v.get(p) - mx(sum, y, z, p, e, key);
            v.set(p, y);
        }
        const uint32_t z = v.get(n - 1);
        y = v.get(0) - mx(sum, y, z, p, e, key);
        v.set(0, y);
        sum -= kDelta;
    }
}

void loadKey(const void* key, size_t keySize, uint32_t out[4]) {
    unsigned char bytes[16] = {};
    std::memcpy(bytes, key, keySize < 16 ? keySize : 16);
    for (size_t i = 0; i < 4; ++i) {
        out[i] = LeBytes{bytes}.get(i);
    }
}

size_t wordCountFor(size_t size) {
    // 5 bytes need 2 data words and the length word, so 3; size 0 gives 1, raised to 2.
    size_t n = (size + 3) / 4 + 1;
    return n < 2 ? 2 : n;
}

}  // namespace

void Xxtea::encryptWords(uint32_t* words, size_t n, const uint32_t key[4]) {
    encipher(NativeWords{words}, n, key);
}

void Xxtea::decryptWords(uint32_t* words, size_t n, const uint32_t key[4]) {
    decipher(NativeWords{words}, n, key);
}

std::vector<unsigned char> Xxtea::encrypt(const void* data, size_t size, const void* key,
                                          size_t keySize) {
    const size_t n = wordCountFor(size);
    std::vector<unsigned char> block(4 * n, 0);
    if (size > 0) {
        std::memcpy(block.data(), data, size);
    }
    LeBytes words{block.data()};
    words.set(n - 1, static_cast<uint32_t>(size));
    uint32_t k[4];
    loadKey(key, keySize, k);
    encipher(words, n, k);
    return block;
}

std::optional<std::vector<unsigned char>> Xxtea::decrypt(const void* data, size_t size,
                                                         const void* key, size_t keySize) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::vector<unsigned char> plain(bytes, bytes + size);
    std::optional<size_t> length = decryptInPlace(plain.data(), plain.size(), key, keySize);
    if (!length) {
        return std::nullopt;
    }
    plain.resize(*length);
    return plain;
}

std::optional<size_t> Xxtea::decryptInPlace(unsigned char* data, size_t size, const void* key,
                                            size_t keySize) {
    if (size < 8 || size % 4 != 0 || size / 4 > UINT32_MAX) {
        return std::nullopt;
    }
    const size_t n = size / 4;
    LeBytes words{data};
    uint32_t k[4];
    loadKey(key, keySize, k);
    decipher(words, n, k);
    const size_t length = words.get(n - 1);
    // With 16 bytes, n is 4 and only lengths 9 to 12 pass. The first test is needed too: where
    // size_t has 32 bits, a garbage length of 0xFFFFFFFF would wrap inside wordCountFor() and come
    // out as 2 words.
    if (length > 4 * (n - 1) || wordCountFor(length) != n) {
        return std::nullopt;
    }
    for (size_t i = length; i < 4 * (n - 1); ++i) {
        if (data[i] != 0) {
            return std::nullopt;
        }
    }
    return length;
}

}  // namespace engine
