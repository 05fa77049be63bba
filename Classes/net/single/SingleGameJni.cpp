// The local game server's Java entry SendToClt, which hands its packets to the scripts.
#include "net/single/SingleGameJni.h"

#include <algorithm>
#include <exception>

#include "net/single/SingleGame.h"

extern "C" {

void JNICALL Java_com_tw_zel_single_SingleGame_SendToClt(JNIEnv* env, jclass, jbyteArray data,
                                                         jint len) {
    if (data == nullptr || len < 0) {
        return;
    }
    jbyte* bytes = env->GetByteArrayElements(data, nullptr);
    if (bytes == nullptr) {
        return;  // out of memory: the VM has an exception pending for the caller
    }
    const jint count = std::min(len, env->GetArrayLength(data));
    try {
        zelframe::SingleGameSendToClt(bytes, static_cast<unsigned>(count));
    } catch (const std::exception&) {
        // nothing may unwind into the VM; the packet is lost, the array still released
    }
    env->ReleaseByteArrayElements(data, bytes, 0);
}

}  // extern "C"
