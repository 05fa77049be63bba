// protobuf.register on arbitrary descriptor-set bytes, in a fresh state each time: a set it
// takes gives message types that encode an empty table and decode what they encode.
#include <google/protobuf/descriptor.pb.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

#include "luamods/luamods.h"
#include "support/QuietProtobuf.h"

namespace {

const char kProbe[] =
    "local pb, bytes, names = ...\n"
    "if not pcall(pb.register, bytes) then return end\n"
    "for _, name in ipairs(names) do\n"
    "  local ok, encoded = pcall(pb.encode, name, {})\n"
    "  if ok then assert(pb.decode(name, encoded), 'encoded bytes must decode') end\n"
    "end\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zeltest::QuietProtobuf();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Names of the top-level messages, as protobuf itself reads the set (at most a few).
    google::protobuf::FileDescriptorSet set;
    const bool parsed = set.ParseFromArray(data, static_cast<int>(size));
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    register_pbc_module(L);
    if (luaL_loadstring(L, kProbe) != 0)
        std::abort();
    lua_getfield(L, LUA_GLOBALSINDEX, "protobuf");
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    lua_newtable(L);
    int n = 0;
    for (int f = 0; parsed && f < set.file_size() && n < 8; f++) {
        const auto& file = set.file(f);
        for (int m = 0; m < file.message_type_size() && n < 8; m++) {
            const std::string name = file.package().empty()
                                         ? file.message_type(m).name()
                                         : file.package() + "." + file.message_type(m).name();
            lua_pushlstring(L, name.data(), name.size());
            lua_rawseti(L, -2, ++n);
        }
    }
    if (lua_pcall(L, 3, 0, 0) != 0)
        std::abort();  // register and encode may refuse; nothing else may fail
    lua_close(L);
    return 0;
}
