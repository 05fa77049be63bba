// The packet cipher: AES-256-CFB under the build's packet key and IV.
#include "net/NetEncrypt.h"

// The one-block AES call has no replacement outside EVP, whose contexts are neither shareable
// across threads nor free to create per call; ask for the 1.1.1 API so it stays warning-free.
#define OPENSSL_API_COMPAT 10101
#include <openssl/aes.h>

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define ZEL_HAVE_AESNI 1
#else
#define ZEL_HAVE_AESNI 0
#endif

#if defined(__aarch64__)
#include <arm_neon.h>
#include <asm/hwcap.h>
#include <sys/auxv.h>
#define ZEL_HAVE_ARMV8_AES 1
#else
#define ZEL_HAVE_ARMV8_AES 0
#endif

#include "zel/build_settings.h"

namespace zelframe {
namespace {

constexpr uint8_t kPacketKey[] = {ZEL_PACKET_KEY_BYTES};
constexpr uint8_t kPacketIv[] = {ZEL_PACKET_IV_BYTES};
// The key expansion reads 32 bytes without being given a length, so a shorter key has to be
// stopped at compile time.
static_assert(sizeof(kPacketKey) == 32, "the packet key must be 32 bytes");
static_assert(sizeof(kPacketIv) == 16, "the packet IV must be 16 bytes");

// Fourteen rounds need fifteen round keys, one for the initial XOR and one per round, hence the
// kRounds + 1 arrays.
constexpr int kRounds = 14;  // AES-256

// The FIPS-197 expansion of one key, in the form the chosen block code wants.
struct Schedule {
    // Stays false when the key expansion fails, and run then does nothing.
    bool ready = false;
    // Tells which of the two key forms below is filled in; the other one stays zeroed.
    bool hardware = false;
    // The aligned load and store instructions used on these rows require 16-byte alignment.
    alignas(16) uint8_t roundKeys[kRounds + 1][16] = {};  // hardware form
    AES_KEY portable{};                                   // OpenSSL's form
};

#if ZEL_HAVE_AESNI
bool cpuHasAes() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    // CPUID leaf 1 reports AES support in ECX; a result of 0 means the leaf itself is not
    // available.
    return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_AES) != 0;
}

// One half-step of the AES-256 key expansion (Intel's AES-NI white paper, figure 26).
__attribute__((target("aes,sse2"))) inline __m128i expandStep(__m128i key, __m128i assist) {
    // The three shift-and-XOR steps turn each 32-bit word into the XOR of itself and all lower
    // words: (a, b, c, d) becomes (a, a^b, a^b^c, a^b^c^d). The assist word is then mixed into all
    // four.
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    return _mm_xor_si128(key, assist);
}

__attribute__((target("aes,sse2"))) void expandHardware(const uint8_t key[32],
                                                        uint8_t rk[kRounds + 1][16]) {
    __m128i k[kRounds + 1];
    // The 32 key bytes are the first two round keys as they stand; each later one is derived from
    // the key two places back and the one just before it.
    k[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
    k[1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + 16));
    // aeskeygenassist needs its round constant as an immediate, hence the macro.
#define ZEL_EXPAND_PAIR(i, rcon)                                                                  \
    k[i] =                                                                                        \
        expandStep(k[(i)-2], _mm_shuffle_epi32(_mm_aeskeygenassist_si128(k[(i)-1], rcon), 0xff)); \
    k[(i) + 1] = expandStep(k[(i)-1], _mm_shuffle_epi32(_mm_aeskeygenassist_si128(k[i], 0), 0xaa))
    // Each pair fills k[i] and k[i+1]. The even key takes the rotated word with the round constant
    // (selector 0xff), the odd key the unrotated one without it (0xaa), so the order of the lines
    // matters.
    ZEL_EXPAND_PAIR(2, 0x01);
    ZEL_EXPAND_PAIR(4, 0x02);
    ZEL_EXPAND_PAIR(6, 0x04);
    ZEL_EXPAND_PAIR(8, 0x08);
    ZEL_EXPAND_PAIR(10, 0x10);
    ZEL_EXPAND_PAIR(12, 0x20);
    // Written out alone because another pair would also write k[15], past the end of the array.
    k[14] = expandStep(k[12], _mm_shuffle_epi32(_mm_aeskeygenassist_si128(k[13], 0x40), 0xff));
#undef ZEL_EXPAND_PAIR
    for (int i = 0; i <= kRounds; ++i) {
        _mm_store_si128(reinterpret_cast<__m128i*>(rk[i]), k[i]);
    }
}

__attribute__((target("aes,sse2"))) inline __m128i encryptBlock(__m128i x, const __m128i* k) {
    x = _mm_xor_si128(x, k[0]);
    // Thirteen full rounds, then the final one, which has its own instruction because it skips the
    // column mixing.
    for (int r = 1; r < kRounds; ++r) {
        x = _mm_aesenc_si128(x, k[r]);
    }
    return _mm_aesenclast_si128(x, k[kRounds]);
}

// CFB-128: whole blocks feed their ciphertext back in one step; the last partial block only
// needs its key-stream bytes, because nothing carries over to the next call.
__attribute__((target("aes,sse2"))) void cfbHardware(const Schedule& s, const uint8_t* iv,
                                                     const uint8_t* in, uint8_t* out, size_t len,
                                                     bool encrypting) {
    __m128i k[kRounds + 1];
    for (int i = 0; i <= kRounds; ++i) {
        k[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(s.roundKeys[i]));
    }
    __m128i reg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iv));
    size_t i = 0;
    for (; i + 16 <= len; i += 16) {
        reg = encryptBlock(reg, k);
        const __m128i plain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i mixed = _mm_xor_si128(plain, reg);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), mixed);
        reg = encrypting ? mixed : plain;
    }
    if (i < len) {
        alignas(16) uint8_t stream[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(stream), encryptBlock(reg, k));
        for (size_t j = 0; i < len; ++i, ++j) {
            out[i] = static_cast<uint8_t>(in[i] ^ stream[j]);
        }
    }
}
#endif

#if ZEL_HAVE_ARMV8_AES
// Phones without the crypto extension exist (some low-end cores leave it out), so ask the
// kernel rather than assume it.
bool cpuHasAes() {
    return (getauxval(AT_HWCAP) & HWCAP_AES) != 0;
}

// SubWord of the key expansion: AESE with a zero round key is SubBytes after ShiftRows, and
// ShiftRows cannot move anything when all four columns hold the same word.
__attribute__((target("+crypto"))) uint32_t subWord(uint32_t w) {
    const uint8x16_t x = vreinterpretq_u8_u32(vdupq_n_u32(w));
    return vgetq_lane_u32(vreinterpretq_u32_u8(vaeseq_u8(x, vdupq_n_u8(0))), 0);
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the expansion reads key words as bytes");

// FIPS-197 AES-256 expansion on little-endian words: byte 0 of a word is its low byte.
__attribute__((target("+crypto"))) void expandHardware(const uint8_t key[32],
                                                       uint8_t rk[kRounds + 1][16]) {
    constexpr int kWords = 4 * (kRounds + 1);
    uint32_t w[kWords];
    std::memcpy(w, key, 32);
    uint32_t rcon = 1;
    for (int i = 8; i < kWords; ++i) {
        uint32_t t = w[i - 1];
        if (i % 8 == 0) {
            t = subWord((t >> 8) | (t << 24)) ^ rcon;
            rcon <<= 1;
        } else if (i % 8 == 4) {
            t = subWord(t);
        }
        w[i] = w[i - 8] ^ t;
    }
    std::memcpy(rk, w, sizeof w);
}

// AESE folds the round key in before SubBytes/ShiftRows, so the last key is a plain XOR.
__attribute__((target("+crypto"))) inline uint8x16_t encryptBlock(uint8x16_t x,
                                                                  const uint8x16_t* k) {
    for (int r = 0; r < kRounds - 1; ++r) {
        x = vaesmcq_u8(vaeseq_u8(x, k[r]));
    }
    return veorq_u8(vaeseq_u8(x, k[kRounds - 1]), k[kRounds]);
}

// Same CFB-128 shape as the x86 code path.
__attribute__((target("+crypto"))) void cfbHardware(const Schedule& s, const uint8_t* iv,
                                                    const uint8_t* in, uint8_t* out, size_t len,
                                                    bool encrypting) {
    uint8x16_t k[kRounds + 1];
    for (int i = 0; i <= kRounds; ++i) {
        k[i] = vld1q_u8(s.roundKeys[i]);
    }
    uint8x16_t reg = vld1q_u8(iv);
    size_t i = 0;
    for (; i + 16 <= len; i += 16) {
        reg = encryptBlock(reg, k);
        const uint8x16_t plain = vld1q_u8(in + i);
        const uint8x16_t mixed = veorq_u8(plain, reg);
        vst1q_u8(out + i, mixed);
        reg = encrypting ? mixed : plain;
    }
    if (i < len) {
        uint8_t stream[16];
        vst1q_u8(stream, encryptBlock(reg, k));
        for (size_t j = 0; i < len; ++i, ++j) {
            out[i] = static_cast<uint8_t>(in[i] ^ stream[j]);
        }
    }
}
#endif

// Must give the same bytes as cfbHardware, so that data from a machine using one can be read on a
// machine using the other.
void cfbPortable(const Schedule& s, const uint8_t* iv, const uint8_t* in, uint8_t* out, size_t len,
                 bool encrypting) {
    uint8_t reg[16];
    std::memcpy(reg, iv, sizeof reg);
    size_t i = 0;
    for (; i + 16 <= len; i += 16) {
        AES_encrypt(reg, reg, &s.portable);
        for (size_t j = 0; j < 16; ++j) {
            // Read into a local before out is written, because the feedback below still needs the
            // input byte when both buffers are the same.
            const uint8_t plain = in[i + j];
            const uint8_t mixed = static_cast<uint8_t>(plain ^ reg[j]);
            out[i + j] = mixed;
            reg[j] = encrypting ? mixed : plain;
        }
    }
    if (i < len) {
        AES_encrypt(reg, reg, &s.portable);
        for (size_t j = 0; i < len; ++i, ++j) {
            out[i] = static_cast<uint8_t>(in[i] ^ reg[j]);
        }
    }
}

Schedule makeSchedule(const uint8_t key[32], NetEncrypt::Backend backend) {
    Schedule s;
#if ZEL_HAVE_AESNI || ZEL_HAVE_ARMV8_AES
    if (backend == NetEncrypt::Backend::Auto && cpuHasAes()) {
        expandHardware(key, s.roundKeys);
        s.hardware = true;
        s.ready = true;
        return s;
    }
#else
    (void)backend;
#endif
    s.ready = AES_set_encrypt_key(key, 256, &s.portable) == 0;
    return s;
}

// Built once, on first use, by whichever thread gets there first; only read afterwards.
const Schedule& packetSchedule() {
    static const Schedule schedule = makeSchedule(kPacketKey, NetEncrypt::Backend::Auto);
    return schedule;
}

void run(const Schedule& s, const uint8_t* iv, const uint8_t* in, uint8_t* out, int len,
         bool encrypting) {
    if (!s.ready || in == nullptr || out == nullptr || len <= 0) {
        return;
    }
    const size_t n = static_cast<size_t>(len);
#if ZEL_HAVE_AESNI || ZEL_HAVE_ARMV8_AES
    if (s.hardware) {
        cfbHardware(s, iv, in, out, n, encrypting);
        return;
    }
#endif
    cfbPortable(s, iv, in, out, n, encrypting);
}

}  // namespace

// Calling this early moves the key expansion away from the first packet; it is optional, since
// encrypt and decrypt trigger it themselves.
bool NetEncrypt::initKey() {
    return packetSchedule().ready;
}

void NetEncrypt::encrypt(const uint8_t* in, uint8_t* out, int len) {
    initKey();
    run(packetSchedule(), kPacketIv, in, out, len, true);
}

void NetEncrypt::decrypt(const uint8_t* in, uint8_t* out, int len) {
    initKey();
    run(packetSchedule(), kPacketIv, in, out, len, false);
}

bool NetEncrypt::usesHardwareAes() {
    return packetSchedule().hardware;
}

bool NetEncrypt::cipherForTesting(const uint8_t key[32], const uint8_t iv[16], const uint8_t* in,
                                  uint8_t* out, int len, bool encrypting, Backend backend) {
    if (key == nullptr || iv == nullptr) {
        return false;
    }
    // A fresh schedule for each call leaves the shared packet schedule alone.
    const Schedule s = makeSchedule(key, backend);
    run(s, iv, in, out, len, encrypting);
    // Reports the key setup only: null buffers or a length of 0 still return true although nothing
    // was written.
    return s.ready;
}

}  // namespace zelframe
