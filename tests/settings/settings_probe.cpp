// Prints every build setting, one "NAME=value" line each.
#include <cstdio>

#include "zel/build_settings.h"

int main() {
    const unsigned char key[] = {ZEL_PACKET_KEY_BYTES};
    const unsigned char iv[] = {ZEL_PACKET_IV_BYTES};
    std::printf("ZEL_SCRIPT_KEY=%s\n", ZEL_SCRIPT_KEY);
    std::printf("ZEL_SCRIPT_SIGN=%s\n", ZEL_SCRIPT_SIGN);
    std::printf("ZEL_PACKET_KEY=%s\n", ZEL_PACKET_KEY);
    std::printf("ZEL_PACKET_IV=%s\n", ZEL_PACKET_IV);
    std::printf("ZEL_UPDATE_PUBLIC_KEY=%s\n", ZEL_UPDATE_PUBLIC_KEY);
    std::printf("ZEL_PUSH_FALLBACK_CLIENT_ID=%s\n", ZEL_PUSH_FALLBACK_CLIENT_ID);
    std::printf("ZEL_HTTP_MAX_BYTES=%llu\n", ZEL_HTTP_MAX_BYTES);
    std::printf("ZEL_IMAGE_MAX_BYTES=%llu\n", ZEL_IMAGE_MAX_BYTES);
    std::printf("PACKET_KEY_BYTES=%zu first=%02x last=%02x\n", sizeof key, key[0],
                key[sizeof key - 1]);
    std::printf("PACKET_IV_BYTES=%zu first=%02x last=%02x\n", sizeof iv, iv[0], iv[sizeof iv - 1]);
    return 0;
}
