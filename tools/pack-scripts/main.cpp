// pack-scripts <srcdir> <out.lib> [--encrypt] [--sign-archive] [--bytecode]
// Key and sign come from the build settings, as the launch hands them to the script engine:
// the key as it is, the sign as the MD5 of the sign text in 32 lowercase hex digits.
// Exit status: 0 packed, 1 failed, 2 usage, 3 a script does not compile (the message names
// the script and the line).
#include <cstdio>
#include <cstring>
#include <string>

#include "ScriptPacker.h"
#include "engine/zip/Md5.h"
#include "zel/build_settings.h"

int main(int argc, char** argv) {
    ScriptPacker packer;
    packer.key = ZEL_SCRIPT_KEY;
    packer.sign = engine::Md5::hex(ZEL_SCRIPT_SIGN);
    std::string paths[2];
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--encrypt") == 0) {
            packer.encryptEntries = true;
        } else if (std::strcmp(argv[i], "--sign-archive") == 0) {
            packer.signArchive = true;
        } else if (std::strcmp(argv[i], "--bytecode") == 0) {
            packer.bytecode = true;
        } else if (argv[i][0] != '-' && positional < 2) {
            paths[positional++] = argv[i];
        } else {
            positional = -1;
            break;
        }
    }
    if (positional != 2) {
        std::fprintf(stderr,
                     "usage: %s <srcdir> <out.lib> [--encrypt] [--sign-archive] [--bytecode]\n",
                     argv[0]);
        return 2;
    }
    if (packer.bytecode && !packer.encryptEntries && !packer.signArchive) {
        std::fprintf(stderr,
                     "pack-scripts: warning: bytecode without --encrypt or --sign-archive will "
                     "not load in a default build (unsealed content loads as source only)\n");
    }
    std::string error;
    ScriptPacker::Failure failure = ScriptPacker::Failure::None;
    if (!packer.packToFile(paths[0], paths[1], error, &failure)) {
        std::fprintf(stderr, "pack-scripts: %s\n", error.c_str());
        return failure == ScriptPacker::Failure::Script ? 3 : 1;
    }
    return 0;
}
