#pragma once

#include <array>
#include <cstdint>

namespace zelframe {

/// One DES key (FIPS 46-3) expanded into its sixteen round keys, for many blocks.
class DesKeySchedule {
public:
    /// Expands `key`, read as a 64-bit value with the first key byte most significant; the
    /// parity bits (the low bit of each byte) are ignored.
    explicit DesKeySchedule(uint64_t key);

    /// Encrypts one 64-bit block.
    uint64_t encrypt(uint64_t block) const { return crypt(block, false); }
    /// Decrypts one 64-bit block.
    uint64_t decrypt(uint64_t block) const { return crypt(block, true); }

private:
    uint64_t crypt(uint64_t block, bool reverse) const;

    std::array<uint64_t, 16> roundKeys{};  // 48 bits each
};

/// One-block DES: mode 'd' decrypts, any other mode ('e') encrypts.
uint64_t des(uint64_t block, uint64_t key, char mode);

}  // namespace zelframe
