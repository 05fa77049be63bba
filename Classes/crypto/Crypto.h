#pragma once

#include <cstddef>
#include <string>

namespace zelframe {

/// The native side of the script crypto table's DES and large-file MD5 entries.
class Crypto {
public:
    /// DES-ECB of the length-prefixed frame of `text` under the first 8 bytes of `key`, as
    /// lowercase hexadecimal; both are read up to their first zero byte (null counts as empty),
    /// and a key shorter than 8 bytes is filled with zero bytes. Writes one "E: %016llx\n" line
    /// per block to standard output. Returns a zero-terminated text the caller releases with
    /// std::free (null only when memory runs out).
    static char* encryptDes(const char* text, const char* key);

    /// As above for exactly `length` text bytes and `keyLength` key bytes (zeros included).
    static char* encryptDes(const char* text, size_t length, const char* key, size_t keyLength);

    /// No DES decryption is offered: always null.
    static char* decryptDes(const char* data, const char* key);

    /// encryptDes() for a script: empties the current frame of the script engine's main Lua
    /// state and leaves the ciphertext text there (nil if memory ran out). Returns 1. Only
    /// for bindings running on that state, never from a coroutine.
    static int encryptDesLua(const char* text, const char* key);
    /// decryptDes() for a script: empties the main state's current frame and leaves nil.
    /// Returns 1.
    static int decryptDesLua(const char* data, const char* key);

    /// Writes the 16-byte MD5 of the file at file-system path `path` into `digest`, read in
    /// 1 MiB pieces. Returns false and leaves `digest` untouched when the file cannot be
    /// opened or read to its end, or is no regular file (a device or a pipe).
    static bool MD5BigFile(const char* path, unsigned char* digest);

    /// The file's MD5 as 32 lowercase hexadecimal digits; 32 "0" characters when it cannot be
    /// read.
    static std::string MD5BigFileHex(const char* path);
};

}  // namespace zelframe
