#pragma once

#include <jni.h>

#include "engine/Export.h"

extern "C" {

/// com.tarnwell.zel.Encrypt.onEncrypt(String) -> byte[]: the string cipher (PKCS #7 padding to
/// 16-byte blocks, then the packet cipher) of the text's modified UTF-8 bytes; null for a
/// null text.
ZEL_EXPORT jbyteArray JNICALL Java_com_tarnwell_zel_Encrypt_onEncrypt(JNIEnv* env, jclass,
                                                                      jstring text);

/// com.tarnwell.zel.Encrypt.onDecrypt(String) -> String: the packet-cipher decryption of the
/// data's modified UTF-8 bytes, read as modified UTF-8 up to its first zero byte (padding
/// kept; bytes that are not modified UTF-8 become U+FFFD); null for null data.
ZEL_EXPORT jstring JNICALL Java_com_tarnwell_zel_Encrypt_onDecrypt(JNIEnv* env, jclass,
                                                                   jstring data);
}
