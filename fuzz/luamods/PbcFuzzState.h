// The kept state of a protocol-buffer fuzz target: the module open, the test descriptor set
// registered by the target's script. Include it in one file per target: it defines the
// target's LLVMFuzzerInitialize.
#pragma once

extern "C" {
#include <lua.h>
}

#include "luamods/luamods.h"
#include "support/KeptLuaState.h"

namespace zeltest {

/// The target's script, run once with the descriptor set's path as `...`; defines `fuzz_one`.
extern const char kPbcFuzzScript[];

/// The target's kept state, made on the first call.
inline lua_State* pbcFuzzState() {
    static lua_State* L =
        keepLuaState({register_pbc_module, kPbcFuzzScript, ZEL_FUZZ_DESCRIPTOR, true});
    return L;
}

}  // namespace zeltest

// The state is made before the first input, so that what it sets up once is not taken for
// an input's leak.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zeltest::pbcFuzzState();
    return 0;
}
