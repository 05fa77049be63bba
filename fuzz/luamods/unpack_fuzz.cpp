// string.unpack on arbitrary data with formats drawn from the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "luamods/luamods.h"
#include "support/KeptLuaState.h"

namespace {

lua_State* state() {
    static lua_State* L = zeltest::keepLuaState({luaopen_pack});
    return L;
}

}  // namespace

// Byte 0: format length; the next bytes pick format characters (mostly valid ones); byte
// after them: init; the rest is the data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char alphabet[] = "bchHiIlLfdnAzpPa<>=0123456789 ,Aazp";
    if (size < 2)
        return 0;
    size_t n = data[0] % 24;
    if (size < 2 + n)
        return 0;
    std::string format;
    for (size_t i = 0; i < n; i++) {
        uint8_t b = data[1 + i];
        format += b < 240 ? alphabet[b % (sizeof alphabet - 1)] : static_cast<char>(b);
    }
    int init = 1 + data[1 + n] % 8;
    lua_State* L = state();
    lua_getfield(L, LUA_GLOBALSINDEX, "string");
    lua_getfield(L, -1, "unpack");
    lua_pushlstring(L, reinterpret_cast<const char*>(data + 2 + n), size - 2 - n);
    lua_pushlstring(L, format.data(), format.size());
    lua_pushinteger(L, init);
    lua_pcall(L, 3, LUA_MULTRET, 0);
    lua_settop(L, 0);
    return 0;
}
