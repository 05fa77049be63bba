// AES-256-CBC with PKCS #7 padding on libcrypto, for the script crypto table.
#include "crypto/Aes256Cbc.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>
#include <memory>

#include "engine/zip/OpenSslPtr.h"

namespace zelframe {

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kBlock = 16;

// Serves both directions, since only the cipher's direction flag differs. The caller supplies the
// 16-byte IV, and a failing step gives nothing rather than partial output.
std::optional<std::string> run(bool encrypting, const unsigned char* iv, std::string_view in,
                               std::string_view key) {
    // EVP takes and reports lengths as int. Keeping one block in reserve means the padded length
    // fits as well as the input length.
    if (in.size() > static_cast<size_t>(INT_MAX) - kBlock) {
        return std::nullopt;
    }
    unsigned char keyBytes[kKeySize] = {};
    std::memcpy(keyBytes, key.data(), key.size() < kKeySize ? key.size() : kKeySize);
    const engine::CipherContextPtr context(EVP_CIPHER_CTX_new());
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, keyBytes, iv,
                                      encrypting ? 1 : 0) != 1) {
        return std::nullopt;
    }
    // Padding adds 1 to 16 bytes, so one spare block is enough: 20 bytes become 32, and 16 bytes
    // also become 32.
    std::string out(in.size() + kBlock, '\0');
    auto* o = reinterpret_cast<unsigned char*>(&out[0]);
    int written = 0;
    int last = 0;
    // The final step writes behind what the update produced, so it must run second; || guarantees
    // that `written` is set before it is used.
    if (EVP_CipherUpdate(context.get(), o, &written,
                         reinterpret_cast<const unsigned char*>(in.data()),
                         static_cast<int>(in.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), o + written, &last) != 1) {
        return std::nullopt;
    }
    // Cuts off the unused reserve. Decrypting 32 bytes that hold a 20-byte text gives 16 from the
    // update and 4 from the final step.
    out.resize(static_cast<size_t>(written) + static_cast<size_t>(last));
    return out;
}

}  // namespace

std::optional<std::string> Aes256Cbc::encrypt(std::string_view text, std::string_view key) {
    unsigned char iv[kBlock];
    if (RAND_bytes(iv, sizeof iv) != 1) {
        return std::nullopt;
    }
    std::optional<std::string> body = run(true, iv, text, key);
    if (!body) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(iv), sizeof iv) + *body;
}

std::optional<std::string> Aes256Cbc::decrypt(std::string_view data, std::string_view key) {
    // Even an empty text encrypts to a full padding block, so the shortest valid data is 16 IV
    // bytes plus 16 ciphertext bytes.
    if (data.size() < 2 * kBlock || data.size() % kBlock != 0) {
        return std::nullopt;
    }
    const auto* iv = reinterpret_cast<const unsigned char*>(data.data());
    return run(false, iv, data.substr(kBlock), key);
}

}  // namespace zelframe
