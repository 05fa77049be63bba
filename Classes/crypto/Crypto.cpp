// DES to hexadecimal and MD5 of large files, the native side of the crypto table.
#include "crypto/Crypto.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "crypto/Des.h"
#include "crypto/DesText.h"

namespace zelframe {

namespace {

constexpr size_t kBlock = 8;
constexpr size_t kLengthField = 4;
constexpr size_t kReadPiece = size_t{1} << 20;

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

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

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
    if (path == nullptr || digest == nullptr) {
        return false;
    }
    // A device or a pipe may never end (or, opened, never start): regular files only.
    struct stat info {};
    if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    const std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    if (!file || !context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
        return false;
    }
    std::vector<unsigned char> piece(kReadPiece);
    size_t got = 0;
    while ((got = std::fread(piece.data(), 1, piece.size(), file.get())) > 0) {
        if (EVP_DigestUpdate(context.get(), piece.data(), got) != 1) {
            return false;
        }
    }
    // A read error (a directory, a failing disk) must not pass for the digest of a prefix.
    if (std::ferror(file.get()) != 0) {
        return false;
    }
    unsigned char result[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context.get(), result, &size) != 1 || size != 16) {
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
