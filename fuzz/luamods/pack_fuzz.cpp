// string.pack with formats and values drawn from arbitrary bytes (numbers at the edges of
// each width, strings of any length): pack either raises a Lua error or returns bytes that
// string.unpack reads back with the same format without raising.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "luamods/luamods.h"
#include "support/KeptLuaState.h"

namespace {

const char kSetup[] = ZEL_FUZZ_BYTE_READER_LUA
    "local alphabet = 'bchHiIlLfdnAzpPa<>=0123456789 ,Aazp'\n"
    "local numbers = {0, -1, 1, 127, 128, 255, 256, -129, 65535, 65536, 2^31, -2^31 - 1,\n"
    "  2^32, 2^53, -2^63, 2^64, 1e300, -1e300, 0/0, 1/0, -1/0, 0.5, -7.25}\n"
    "function fuzz_one(bytes)\n"
    "  local byte, _, peek = byte_reader(bytes)\n"
    "  local format = {}\n"
    "  for i = 1, byte() % 24 do\n"
    "    local b = byte()\n"
    "    format[i] = b < 240 and alphabet:sub(b % #alphabet + 1, b % #alphabet + 1) or "
    "string.char(b)\n"
    "  end\n"
    "  format = table.concat(format)\n"
    "  local values = {}\n"
    "  for i = 1, byte() % 12 do\n"
    "    local kind = byte() % 3\n"
    "    if kind == 0 then values[i] = numbers[byte() % #numbers + 1]\n"
    "    elseif kind == 1 then values[i] = byte() - 128\n"
    "    else local n = byte() * (byte() % 4 == 0 and 8 or 1)\n"
    "      values[i] = string.rep(peek(4), n) end\n"
    "  end\n"
    "  local ok, packed = pcall(string.pack, format, unpack(values))\n"
    "  if not ok then return end\n"
    "  assert(type(packed) == 'string', 'pack returns a string')\n"
    "  assert(pcall(string.unpack, packed, format), 'packed bytes must unpack')\n"
    "end\n";

lua_State* state() {
    static lua_State* L = zeltest::keepLuaState({luaopen_pack, kSetup});
    return L;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zeltest::callFuzzOne(state(), {{reinterpret_cast<const char*>(data), size}});
    return 0;
}
