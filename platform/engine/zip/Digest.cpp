// Whole-file digests read in pieces, and lowercase hexadecimal.
#include "engine/zip/Digest.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/zip/OpenSslPtr.h"

namespace engine {
namespace {

constexpr size_t kReadPiece = size_t{1} << 20;

// Lets unique_ptr close the file on every return path; it is not called for a null pointer, so a
// failed fopen is fine.
struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

bool digestOfFile(const std::string& path, const EVP_MD* md, unsigned char* digest,
                  unsigned int* size) {
    struct stat info {};
    // Checked before fopen because opening a pipe can block. stat follows symbolic links, so a
    // link to a regular file is accepted.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    const std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
    const DigestContextPtr context(EVP_MD_CTX_new());
    if (!file || !context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1) {
        return false;
    }
    std::vector<unsigned char> piece(kReadPiece);
    size_t got = 0;
    // fread returns 0 both at the end and on an error, so the loop's end alone proves nothing;
    // ferror below tells them apart.
    while ((got = std::fread(piece.data(), 1, piece.size(), file.get())) > 0) {
        if (EVP_DigestUpdate(context.get(), piece.data(), got) != 1) {
            return false;
        }
    }
    // A read error (a directory, a failing disk) must not pass for the digest of a prefix.
    unsigned char result[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (std::ferror(file.get()) != 0 || EVP_DigestFinal_ex(context.get(), result, &length) != 1) {
        return false;
    }
    // The digest is built in `result` and copied only now, so no failure leaves the caller's
    // buffer half written.
    std::memcpy(digest, result, length);
    *size = length;
    return true;
}

std::string lowerHex(const unsigned char* bytes, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(2 * size, '0');
    for (size_t i = 0; i < size; ++i) {
        // High half first, and leading zeros stay: 0x0A gives "0a".
        hex[2 * i] = kDigits[bytes[i] >> 4];
        hex[2 * i + 1] = kDigits[bytes[i] & 0xFu];
    }
    return hex;
}

}  // namespace engine
