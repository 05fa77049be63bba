// The Java host's Encrypt natives, called from real Java code (org.zel.testing.Trigger).
#include "crypto/EncryptJni.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// javac's header for Encrypt: a native whose Java declaration differs stops this compiling.
#include "com_tarnwell_zel_Encrypt.h"
#include "engine/jni/Jni.h"
#include "net/NetEncrypt.h"
#include "net/Tools.h"
#include "support/Jvm.h"

namespace {

using engine::Jni;
using engine::JniMethodInfo;

constexpr const char* kTrigger = "org/zel/testing/Trigger";

class EncryptJni : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_NE(zeltest::startJvm(zeltest::doublesJar()), nullptr);
        ASSERT_TRUE(zeltest::registerNatives(
            "com/tarnwell/zel/Encrypt",
            {{const_cast<char*>("onEncrypt"), const_cast<char*>("(Ljava/lang/String;)[B"),
              reinterpret_cast<void*>(&Java_com_tarnwell_zel_Encrypt_onEncrypt)},
             {const_cast<char*>("onDecrypt"),
              const_cast<char*>("(Ljava/lang/String;)Ljava/lang/String;"),
              reinterpret_cast<void*>(&Java_com_tarnwell_zel_Encrypt_onDecrypt)}}));
        env = zeltest::env();
    }

    // Trigger.encrypt(text, newThread) of UTF-8 text; nothing for a null array.
    std::optional<std::string> encrypt(const char* utf8) {
        return callEncrypt(utf8 != nullptr ? Jni::newStringUTF(env, utf8) : nullptr);
    }
    // The same for a text given as its modified UTF-8 bytes.
    std::optional<std::string> encryptModified(const std::string& modified) {
        return callEncrypt(env->NewStringUTF(modified.c_str()));
    }

    // Java's own reading of modified UTF-8 bytes.
    std::u16string toUtf16(const std::string& modified) {
        jstring text = env->NewStringUTF(modified.c_str());
        std::u16string out = units(text);
        env->DeleteLocalRef(text);
        return out;
    }

    std::u16string units(jstring text) {
        const jchar* chars = env->GetStringChars(text, nullptr);
        std::u16string out(reinterpret_cast<const char16_t*>(chars),
                           static_cast<size_t>(env->GetStringLength(text)));
        env->ReleaseStringChars(text, chars);
        return out;
    }

    std::optional<std::string> callEncrypt(jstring text) {
        JniMethodInfo info;
        EXPECT_TRUE(Jni::getStaticMethodInfo(info, kTrigger, "encrypt", "(Ljava/lang/String;Z)[B"));
        auto array = static_cast<jbyteArray>(env->CallStaticObjectMethod(
            info.classID, info.methodID, text, static_cast<jboolean>(GetParam())));
        EXPECT_FALSE(Jni::clearException(env, "Trigger.encrypt"));
        Jni::release(info);
        std::optional<std::string> out;
        if (array != nullptr) {
            out = std::string(static_cast<size_t>(env->GetArrayLength(array)), '\0');
            env->GetByteArrayRegion(array, 0, env->GetArrayLength(array),
                                    reinterpret_cast<jbyte*>(&(*out)[0]));
            env->DeleteLocalRef(array);
        }
        if (text != nullptr) {
            env->DeleteLocalRef(text);
        }
        return out;
    }

    // Trigger.decrypt(data, newThread) on a Java string made from modified UTF-8 bytes, as UTF-16.
    std::u16string decrypt(const std::string& modifiedUtf8) {
        JniMethodInfo info;
        EXPECT_TRUE(Jni::getStaticMethodInfo(info, kTrigger, "decrypt",
                                             "(Ljava/lang/String;Z)Ljava/lang/String;"));
        jstring data = env->NewStringUTF(modifiedUtf8.c_str());
        auto result = static_cast<jstring>(env->CallStaticObjectMethod(
            info.classID, info.methodID, data, static_cast<jboolean>(GetParam())));
        EXPECT_FALSE(Jni::clearException(env, "Trigger.decrypt"));
        Jni::release(info);
        std::u16string out;
        if (result != nullptr) {
            out = units(result);
            env->DeleteLocalRef(result);
        }
        env->DeleteLocalRef(data);
        return out;
    }

    JNIEnv* env = nullptr;
};

}  // namespace

// The string cipher of the text's modified UTF-8 bytes: 16 bytes give 32, fewer give 16, and a
// character beyond U+FFFF is ciphered as its two 3-byte surrogate forms.
TEST_P(EncryptJni, EncryptsModifiedUtf8) {
    struct Case {
        const char* utf8;
        std::string modified;
        size_t size;
    };
    const Case cases[] = {
        {"0123456789abcdef", "0123456789abcdef", 32},
        {"fifteen bytes!!", "fifteen bytes!!", 16},
        {"", "", 16},
        {"caf\xC3\xA9", "caf\xC3\xA9", 16},
        {"\xF0\x9F\x98\x80", "\xED\xA0\xBD\xED\xB8\x80", 16},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> cipher = encrypt(c.utf8);
        ASSERT_TRUE(cipher.has_value()) << c.utf8;
        EXPECT_EQ(cipher->size(), c.size) << c.utf8;
        EXPECT_EQ(*cipher, zelframe::Tools::encryptText(c.modified)) << c.utf8;
    }
    EXPECT_EQ(encrypt("same text"), encrypt("same text"));
    EXPECT_FALSE(encrypt(nullptr).has_value());
}

// The next state of a modified UTF-8 reader (continuation bytes still due), or -1 when the byte
// cannot come next. Zero bytes and overlong or 4-byte forms are refused.
int nextState(int state, unsigned byte) {
    if (state > 0) {
        return (byte & 0xC0u) == 0x80u ? state - 1 : -1;
    }
    if (byte >= 0x01u && byte <= 0x7Fu) {
        return 0;
    }
    if (byte >= 0xC2u && byte <= 0xDFu) {
        return 1;
    }
    return byte >= 0xE1u && byte <= 0xEFu ? 2 : -1;
}

// A one-block text t and its cipher c, both modified UTF-8 without zeros: Java can only hand
// onDecrypt a cipher in string form when its bytes are such text. In the first block the
// cipher is the padded text XOR a fixed key stream, so both are built byte by byte.
std::optional<std::pair<std::string, std::string>> roundTripPair() {
    std::string stream(16, '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(&stream[0]);
    zelframe::NetEncrypt::encrypt(bytes, bytes, 16);
    for (unsigned pad = 1; pad <= 16; ++pad) {
        const size_t textLength = 16 - pad;
        // reached[i][cipherState][textState]: the cipher byte that got there, 0 for none.
        unsigned reached[17][3][3] = {};
        int from[17][3][3][2] = {};
        reached[0][0][0] = 1;
        for (size_t i = 0; i < 16; ++i) {
            const unsigned k = static_cast<unsigned char>(stream[i]);
            for (int cs = 0; cs < 3; ++cs) {
                for (int ts = 0; ts < 3; ++ts) {
                    if (reached[i][cs][ts] == 0) {
                        continue;
                    }
                    for (unsigned c = 1; c < 256; ++c) {
                        const unsigned t = c ^ k;
                        if (i >= textLength && (t != pad || ts != 0)) {
                            continue;
                        }
                        const int nc = nextState(cs, c);
                        const int nt = i >= textLength ? 0 : nextState(ts, t);
                        if (nc < 0 || nt < 0 || reached[i + 1][nc][nt] != 0) {
                            continue;
                        }
                        reached[i + 1][nc][nt] = c;
                        from[i + 1][nc][nt][0] = cs;
                        from[i + 1][nc][nt][1] = ts;
                    }
                }
            }
        }
        if (reached[16][0][0] == 0) {
            continue;
        }
        std::string cipher(16, '\0');
        int cs = 0;
        int ts = 0;
        for (size_t i = 16; i > 0; --i) {
            cipher[i - 1] = static_cast<char>(reached[i][cs][ts]);
            const int pcs = from[i][cs][ts][0];
            ts = from[i][cs][ts][1];
            cs = pcs;
        }
        std::string text(textLength, '\0');
        for (size_t i = 0; i < textLength; ++i) {
            text[i] = static_cast<char>(cipher[i] ^ stream[i]);
        }
        return std::make_pair(text, cipher);
    }
    return std::nullopt;
}

// onDecrypt(onEncrypt(t)) is t with its padding, both called from Java.
TEST_P(EncryptJni, DecryptUndoesEncrypt) {
    const auto pair = roundTripPair();
    if (!pair) {
        GTEST_SKIP() << "no one-block text of this packet key has a cipher Java can pass back";
    }
    const auto& [text, cipher] = *pair;
    const std::optional<std::string> fromJava = encryptModified(text);
    ASSERT_TRUE(fromJava.has_value());
    ASSERT_EQ(*fromJava, cipher);
    const std::u16string back = decrypt(cipher);
    const size_t pad = 16 - text.size();
    EXPECT_EQ(back.substr(back.size() - pad), std::u16string(pad, static_cast<char16_t>(pad)));
    EXPECT_EQ(back.substr(0, back.size() - pad), toUtf16(text));
}

// Whatever bytes the cipher gives back reach Java as a string of at most that many characters,
// cut at the first zero byte.
TEST_P(EncryptJni, DecryptOfArbitraryDataIsSafe) {
    const std::string data(48, 'A');
    const std::string plain = zelframe::Tools::decryptText(data.c_str());
    const size_t zero = plain.find('\0');
    const std::u16string got = decrypt(data);
    EXPECT_LE(got.size(), zero == std::string::npos ? plain.size() : zero);
    EXPECT_EQ(got.find(u'\0'), std::u16string::npos);
}

INSTANTIATE_TEST_SUITE_P(Threads, EncryptJni, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "JavaThread" : "CallingThread";
                         });
