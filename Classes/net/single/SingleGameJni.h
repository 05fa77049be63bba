#pragma once

#include <jni.h>

#include "engine/Export.h"

extern "C" {

/// com.tw.zel.single.SingleGame.SendToClt(byte[], int): hands the first len bytes of the array
/// (never more than it holds) to the scripts' message handler at once, then releases the
/// array's bytes, writing back any change. A null array or a negative len delivers nothing.
/// Must be called on the main thread (the local server answers from inside the calls the
/// engine makes to it).
ZEL_EXPORT void JNICALL Java_com_tw_zel_single_SingleGame_SendToClt(JNIEnv* env, jclass,
                                                                    jbyteArray data, jint len);
}
