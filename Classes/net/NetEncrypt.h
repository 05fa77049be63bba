#pragma once

#include <cstdint>

namespace zelframe {

/// AES-256 in CFB-128 mode under the build's packet key and IV. Every call starts again from
/// the IV, so each payload is enciphered on its own and equal inputs give equal outputs.
class NetEncrypt {
public:
    /// Which code runs the AES rounds; Auto picks the CPU's AES instructions when present.
    enum class Backend { Auto, Portable };

    /// Builds the process-wide key schedule the first time (thread-safe); true once it exists.
    static bool initKey();

    /// Enciphers len bytes of in into out; in may equal out. Null pointers or len <= 0 do nothing.
    static void encrypt(const uint8_t* in, uint8_t* out, int len);

    /// Deciphers len bytes of in into out; in may equal out. Null pointers or len <= 0 do nothing.
    static void decrypt(const uint8_t* in, uint8_t* out, int len);

    /// True when the packet schedule runs on the CPU's AES instructions.
    static bool usesHardwareAes();

    /// Test-only: the packet cipher's code path under an explicit key and IV (for published
    /// vectors); false when the key cannot be expanded.
    static bool cipherForTesting(const uint8_t key[32], const uint8_t iv[16], const uint8_t* in,
                                 uint8_t* out, int len, bool encrypting,
                                 Backend backend = Backend::Auto);
};

}  // namespace zelframe
