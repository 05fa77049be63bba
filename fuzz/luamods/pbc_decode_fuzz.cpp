// protobuf.decode and unpack on arbitrary bytes: whatever decodes must encode (and pack)
// again, and reading its fields changes no byte of its encoding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

#include "luamods/luamods.h"
#include "support/PbcLeakRoot.h"
#include "support/QuietProtobuf.h"

namespace {

const char* const kTypes[] = {"zel.test.Player", "zel.test.Node", "zel.test3.Status"};

lua_State* state() {
    static lua_State* L = [] {
        zeltest::QuietProtobuf();
        lua_State* s = luaL_newstate();
        luaL_openlibs(s);
        register_pbc_module(s);
        const char* setup =
            "local pb = require 'protobuf'\n"
            "local set = assert(io.open(..., 'rb')):read('*a')\n"
            "pb.register(set)\n"
            "local fields = {}\n"
            "for _, file in ipairs(pb.decode('google.protobuf.FileDescriptorSet', set).file) do\n"
            "  for _, message in ipairs(file.message_type) do\n"
            "    local names = {}\n"
            "    for _, field in ipairs(message.field) do names[#names + 1] = field.name end\n"
            "    fields[file.package .. '.' .. message.name] = names\n"
            "  end\n"
            "end\n"
            "function fuzz_one(type_name, bytes)\n"
            "  local t = pb.decode(type_name, bytes)\n"
            "  if t then\n"
            "    local again = pb.encode(type_name, t)\n"
            "    assert(pb.decode(type_name, again), 're-encoded bytes must decode')\n"
            "    for _, name in ipairs(fields[type_name]) do local _ = t[name] end\n"
            "    assert(pb.encode(type_name, t) == again, 'reading fields changes no byte')\n"
            "    local pattern = type_name .. ' ' .. table.concat(fields[type_name], ' ')\n"
            "    local n = #fields[type_name]\n"
            "    local packed = pb.pack(pattern, pb.unpack(pattern, bytes))\n"
            "    assert(select('#', pb.unpack(pattern, packed)) == n, 'packed bytes unpack')\n"
            "  end\n"
            "end\n";
        if (luaL_loadstring(s, setup) != 0)
            abort();
        lua_pushstring(s, ZEL_FUZZ_DESCRIPTOR);
        if (lua_pcall(s, 1, 0, 0) != 0)
            abort();
        zeltest::showPbcState(s);
        std::atexit([] {
            zeltest::hidePbcState(state());
            lua_close(state());
        });
        return s;
    }();
    return L;
}

}  // namespace

// The state is made before the first input, so that what it sets up once is not taken for
// an input's leak.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    state();
    return 0;
}

// Byte 0 picks the message type; the rest is the encoded message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    lua_State* L = state();
    lua_getfield(L, LUA_GLOBALSINDEX, "fuzz_one");
    lua_pushstring(L, kTypes[data[0] % 3]);
    lua_pushlstring(L, reinterpret_cast<const char*>(data + 1), size - 1);
    if (lua_pcall(L, 2, 0, 0) != 0)
        abort();  // decode reports bad bytes; it never raises
    lua_settop(L, 0);
    return 0;
}
