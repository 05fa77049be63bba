// MD5 digests of bytes and files as lowercase hexadecimal.
#include "engine/zip/Md5.h"

#include <openssl/evp.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace engine {
namespace {

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

std::array<unsigned char, 16> Md5::digest(const void* data, size_t size) {
    std::array<unsigned char, 16> out{};
    EVP_Digest(data, size, out.data(), nullptr, EVP_md5(), nullptr);
    return out;
}

std::string Md5::hex(const void* data, size_t size) {
    return toHex(digest(data, size));
}

std::optional<std::string> Md5::hexOfFile(const std::string& path) {
    // A device or a pipe may never end (or, opened, never start): regular files only.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!file || !context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
        return std::nullopt;
    }
    std::vector<unsigned char> buffer(1 << 20);
    size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
        EVP_DigestUpdate(context.get(), buffer.data(), got);
    }
    if (std::ferror(file.get())) {
        return std::nullopt;
    }
    std::array<unsigned char, 16> out{};
    EVP_DigestFinal_ex(context.get(), out.data(), nullptr);
    return toHex(out);
}

std::string Md5::toHex(const std::array<unsigned char, 16>& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(32);
    for (unsigned char byte : digest) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}

}  // namespace engine
