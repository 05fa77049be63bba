// DES to hexadecimal and MD5 of large files, the native side of the crypto table.
#include "crypto/Crypto.h"

#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "crypto/Des.h"
#include "crypto/DesText.h"
#include "engine/zip/Digest.h"

namespace zelframe {

namespace {

constexpr size_t kBlock = 8;
constexpr size_t kLengthField = 4;

// Every encrypted block is traced here, and nowhere else.
void traceBlock(uint64_t value) {
    std::printf("E: %016llx\n", static_cast<unsigned long long>(value));
}

// The length as at most its first three decimal digits, zero-filled to four characters:
// lengths of 1000 and above keep the receiver's historic "0" plus three digits.
std::string lengthField(size_t length) {
    std::string digits = std::to_string(length);
    if (digits.size() > kLengthField - 1) {
        digits.resize(kLengthField - 1);
    }
    return PadLeft(digits.c_str(), static_cast<int>(kLengthField), '0');
}

// The key's first 8 bytes; missing bytes read as zeros rather than past the key.
uint64_t keyValue(const char* key, size_t keyLength) {
    char bytes[kBlock] = {};
    if (key != nullptr) {
        std::memcpy(bytes, key, keyLength < kBlock ? keyLength : kBlock);
    }
    return Chat8ToUInt64(bytes);
}

}  // namespace

char* Crypto::encryptDes(const char* text, const char* key) {
    return encryptDes(text, text != nullptr ? std::strlen(text) : 0, key,
                      key != nullptr ? std::strlen(key) : 0);
}

char* Crypto::encryptDes(const char* text, size_t length, const char* key, size_t keyLength) {
    if (length > (SIZE_MAX / 2) - 2 * kBlock - kLengthField) {
        return nullptr;
    }
    // Frame: length field, text, then 1 to 8 zero bytes up to a multiple of 8.
    const size_t used = kLengthField + length;
    const size_t frameLength = used + (kBlock - used % kBlock);
    std::vector<char> frame(frameLength, '\0');
    std::memcpy(frame.data(), lengthField(length).data(), kLengthField);
    if (length > 0) {
        std::memcpy(frame.data() + kLengthField, text, length);
    }

    auto* out = static_cast<char*>(std::malloc(2 * frameLength + 1));
    if (out == nullptr) {
        return nullptr;
    }
    const DesKeySchedule schedule(keyValue(key, keyLength));
    for (size_t offset = 0; offset < frameLength; offset += kBlock) {
        const uint64_t value = schedule.encrypt(Chat8ToUInt64(frame.data() + offset));
        UInt64ToHexStr(value, out + 2 * offset);
        traceBlock(value);
    }
    out[2 * frameLength] = '\0';
    return out;
}

char* Crypto::decryptDes(const char* /*data*/, const char* /*key*/) {
    return nullptr;
}

bool Crypto::MD5BigFile(const char* path, unsigned char* digest) {
    unsigned char result[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (digest == nullptr || path == nullptr ||
        !engine::digestOfFile(path, EVP_md5(), result, &size) || size != 16) {
        return false;
    }
    std::memcpy(digest, result, 16);
    return true;
}

std::string Crypto::MD5BigFileHex(const char* path) {
    unsigned char digest[16] = {};
    MD5BigFile(path, digest);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(32, '0');
    for (size_t i = 0; i < 16; ++i) {
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 0xFu];
    }
    return hex;
}

}  // namespace zelframe
