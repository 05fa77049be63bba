// Shows the leak checker the protocol-buffer module's state of a Lua state that lives across
// inputs: it sits in Lua's own memory, which the checker does not scan, so whenever an input
// makes libFuzzer look for leaks, everything the state holds would be reported lost.
#pragma once

#include <sanitizer/lsan_interface.h>

extern "C" {
#include <lua.h>
}

#include "luamods/PbcState.h"

namespace zeltest {

/// Makes L's module state a root of the leak checker until hidePbcState(L).
inline void showPbcState(lua_State* L) {
    luamods::PbcState* state = luamods::PbcState::of(L);
    __lsan_register_root_region(state, sizeof *state);
}

/// Undoes showPbcState(L); call before L is closed.
inline void hidePbcState(lua_State* L) {
    luamods::PbcState* state = luamods::PbcState::of(L);
    __lsan_unregister_root_region(state, sizeof *state);
}

}  // namespace zeltest
