// The Java host's Encrypt natives: the string cipher on Java strings and byte arrays.
#include "crypto/EncryptJni.h"

#include <string>

#include "net/Tools.h"

namespace {

// The string's modified UTF-8 bytes (never holding a zero byte); false when the VM fails.
bool modifiedUtf8(JNIEnv* env, jstring text, std::string& out) {
    const char* chars = env->GetStringUTFChars(text, nullptr);
    if (chars == nullptr) {
        return false;
    }
    // The copy must be made before the release below, after which chars is no longer valid.
    out.assign(chars, static_cast<size_t>(env->GetStringUTFLength(text)));
    env->ReleaseStringUTFChars(text, chars);
    return true;
}

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0u) == 0x80u;
}

// Modified UTF-8 to UTF-16 units. Decrypted bytes are arbitrary, and NewStringUTF is
// undefined on bytes that are not modified UTF-8, so each bad byte becomes U+FFFD here.
std::u16string decodeModifiedUtf8(const std::string& bytes) {
    std::u16string units;
    units.reserve(bytes.size());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80u) {
            units.push_back(b0);
            // Two-byte form: C3 A9 gives (3 << 6) | 0x29 = 0xE9. The bounds test stands before the
            // read of the second byte.
            i += 1;
        } else if ((b0 & 0xE0u) == 0xC0u && i + 1 < n &&
                   isContinuation(static_cast<unsigned char>(bytes[i + 1]))) {
            const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
            units.push_back(static_cast<char16_t>(((b0 & 0x1Fu) << 6) | (b1 & 0x3Fu)));
            i += 2;
        } else if ((b0 & 0xF0u) == 0xE0u && i + 2 < n &&
                   isContinuation(static_cast<unsigned char>(bytes[i + 1])) &&
                   isContinuation(static_cast<unsigned char>(bytes[i + 2]))) {
            const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
            const auto b2 = static_cast<unsigned char>(bytes[i + 2]);
            // E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC. Modified UTF-8 stores each surrogate
            // half in this form, so a pair comes out as two units, as UTF-16 needs.
            units.push_back(
                static_cast<char16_t>(((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu)));
            i += 3;
        } else {
            units.push_back(u'\uFFFD');
            // Skipping just one byte lets decoding resume at the next character: C3 41 gives
            // U+FFFD, then 'A'.
            i += 1;
        }
    }
    return units;
}

}  // namespace

extern "C" {

jbyteArray JNICALL Java_com_tarnwell_zel_Encrypt_onEncrypt(JNIEnv* env, jclass, jstring text) {
    std::string bytes;
    if (text == nullptr || !modifiedUtf8(env, text, bytes)) {
        return nullptr;
    }
    const std::string cipher = zelframe::Tools::encryptText(bytes);
    jbyteArray out = env->NewByteArray(static_cast<jsize>(cipher.size()));
    if (out != nullptr) {
        env->SetByteArrayRegion(out, 0, static_cast<jsize>(cipher.size()),
                                reinterpret_cast<const jbyte*>(cipher.data()));
    }
    return out;
}

jstring JNICALL Java_com_tarnwell_zel_Encrypt_onDecrypt(JNIEnv* env, jclass, jstring data) {
    std::string bytes;
    if (data == nullptr || !modifiedUtf8(env, data, bytes)) {
        return nullptr;
    }
    std::string plain = zelframe::Tools::decryptText(bytes.c_str());
    // Modified UTF-8 writes U+0000 as C0 80, so a raw zero byte cannot belong to the text.
    const size_t zero = plain.find('\0');
    if (zero != std::string::npos) {
        plain.resize(zero);
    }
    const std::u16string units = decodeModifiedUtf8(plain);
    return env->NewString(reinterpret_cast<const jchar*>(units.data()),
                          static_cast<jsize>(units.size()));
}

}  // extern "C"
