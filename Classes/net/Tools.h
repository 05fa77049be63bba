#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelframe {

/// Stateless wall clock, sleep, string cipher and charset conversion for the network engine
/// and the scripts.
class Tools {
public:
    Tools() = default;
    virtual ~Tools() = default;

    /// Blocks for ms milliseconds; a signal ends the wait early. ms <= 0 returns at once.
    static void Sleep(int ms);

    /// Wall-clock milliseconds since the epoch, low 32 bits as a signed value: it wraps about
    /// every 49.7 days, so only differences of two readings mean anything.
    static int getCurrTimeMs();

    /// Wall-clock whole seconds since the epoch as a signed 32-bit value.
    static int getCurrTimeSec();

    /// Converts inLen bytes at in from one charset to another into out (zero-filled first).
    /// Characters that are invalid or unwritable are dropped; false when the converter cannot
    /// be opened, out runs out of room or the input ends inside a character (out keeps what was
    /// produced).
    static bool convert(const char* fromCharset, const char* toCharset, char* in, size_t inLen,
                        char* out, size_t outLen);

    /// The string cipher: PKCS #7 padding to 16-byte blocks, then the packet cipher.
    static std::string encryptText(const std::string& text);

    /// Deciphers the bytes of data before its first zero byte; the padding is kept.
    static std::string decryptText(const char* data);

    /// Encrypts text for a script binding: empties the current frame of the script engine's
    /// main Lua state and leaves the encrypted bytes there as one string. Returns 1.
    static int encrypt(std::string text);
    /// Decrypts data for a script binding, leaving one string as encrypt() does. Returns 1.
    static int decrypt(const char* data);
    /// Test-only: moves the clock forward by ms (negative moves it back). Production never calls
    /// it.
    static void advanceClockForTesting(int64_t ms);

    /// Test-only: removes every offset added by advanceClockForTesting.
    static void resetClockForTesting();
};

}  // namespace zelframe
