// Encrypt.onDecrypt on arbitrary text, through a minimal JNI environment of our own (the four
// calls the entry makes): the packet-cipher decryption and the modified UTF-8 decoder never
// read out of bounds, and every byte comes out as exactly one unit or part of one.
#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "crypto/EncryptJni.h"

namespace {

std::string g_input;
size_t g_units = 0;
bool g_made = false;
jchar g_sink;

const char* JNICALL getStringUTFChars(JNIEnv*, jstring, jboolean* isCopy) {
    if (isCopy != nullptr)
        *isCopy = JNI_FALSE;
    return g_input.c_str();
}

jsize JNICALL getStringUTFLength(JNIEnv*, jstring) {
    return static_cast<jsize>(g_input.size());
}

void JNICALL releaseStringUTFChars(JNIEnv*, jstring, const char*) {}

jstring JNICALL newString(JNIEnv*, const jchar* units, jsize count) {
    g_made = true;
    g_units = static_cast<size_t>(count);
    for (jsize i = 0; i < count; i++)
        g_sink = static_cast<jchar>(g_sink ^ units[i]);  // touch every unit for ASan
    return reinterpret_cast<jstring>(&g_input);
}

JNIEnv* Env() {
    static JNINativeInterface_ table = [] {
        JNINativeInterface_ t;
        std::memset(&t, 0, sizeof t);
        t.GetStringUTFChars = getStringUTFChars;
        t.GetStringUTFLength = getStringUTFLength;
        t.ReleaseStringUTFChars = releaseStringUTFChars;
        t.NewString = newString;
        return t;
    }();
    static JNIEnv env{&table};
    return &env;
}

}  // namespace

// The JVM hands over modified UTF-8, which never holds a zero byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_input.assign(reinterpret_cast<const char*>(data), size);
    if (g_input.find('\0') != std::string::npos)
        return 0;
    g_made = false;
    jstring text = reinterpret_cast<jstring>(&g_input);
    if (Java_com_tarnwell_zel_Encrypt_onDecrypt(Env(), nullptr, text) == nullptr || !g_made)
        std::abort();  // non-null data always gives a string
    if (g_units > size)
        std::abort();  // never more units than bytes
    return 0;
}
