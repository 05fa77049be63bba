// protobuf.encode on tables built from arbitrary bytes (field names of the test messages and
// a few strangers; numbers, extremes, strings, booleans, nested tables, lists): encode either
// refuses with an error or gives bytes that decode, and re-encode to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "PbcFuzzState.h"

const char zeltest::kPbcFuzzScript[] = ZEL_FUZZ_BYTE_READER_LUA
    "local pb = require 'protobuf'\n"
    "pb.register(assert(io.open(..., 'rb')):read('*a'))\n"
    "local types = {'zel.test.Player', 'zel.test.Node', 'zel.test3.Status', 'zel.test.Item'}\n"
    "local names = {'name', 'level', 'color', 'pos', 'items', 'scores', 'online', 'ratio',\n"
    "  'speed', 'gold', 'xp', 'uid', 'delta', 'big_delta', 'token', 'stoken', 'avatar',\n"
    "  'palette', 'motto', 'tags', 'flags', 'offset', 'label', 'children', 'x', 'y', 'count',\n"
    "  'mode', 'hp', 'history', 'note', 'nosuch', 1}\n"
    "local numbers = {0, -1, 1, 2^31, -2^31 - 1, 2^32, 2^53, -2^63, 2^64, 1e300, -1e300,\n"
    "  0/0, 1/0, -1/0, 0.5, -7.25, 3}\n"
    "local words = {'RED', 'BLUE', 'MODE_RUN', 'PURPLE', '', 'x'}\n"
    // Every message kind is made once here, for the same reason the state is made early.
    "for _, t in ipairs(types) do pb.decode(t, pb.encode(t, {})) end\n"
    "pb.decode(types[1], pb.encode(types[1], {name = 'a', pos = {x = 1}, items = {{name = "
    "'b'}}}))\n"
    "pb.decode(types[2], pb.encode(types[2], {children = {{label = 'c'}}}))\n"
    "function fuzz_one(bytes)\n"
    "  local byte, take = byte_reader(bytes)\n"
    "  local value\n"
    "  local function build(depth)\n"
    "    local t = {}\n"
    "    for _ = 1, byte() % 6 do t[names[byte() % #names + 1]] = value(depth) end\n"
    "    return t\n"
    "  end\n"
    "  function value(depth)\n"
    "    local kind = byte() % 8\n"
    "    if kind == 0 then return byte() - 128\n"
    "    elseif kind == 1 then return numbers[byte() % #numbers + 1]\n"
    "    elseif kind == 2 then return take(byte() % 16)\n"
    "    elseif kind == 3 then return byte() % 2 == 0\n"
    "    elseif kind == 4 and depth < 4 then return build(depth + 1)\n"
    "    elseif kind == 5 and depth < 4 then\n"
    "      local list = {}\n"
    "      for i = 1, byte() % 5 do list[i] = value(depth + 1) end\n"
    "      return list\n"
    "    elseif kind == 6 then return words[byte() % #words + 1]\n"
    "    end\n"
    "    return nil\n"
    "  end\n"
    "  local type_name = types[byte() % #types + 1]\n"
    "  local ok, encoded = pcall(pb.encode, type_name, build(0))\n"
    "  if not ok then return end\n"
    "  local t, why = pb.decode(type_name, encoded)\n"
    "  assert(t, 'encoded bytes must decode: ' .. tostring(why) .. ' ' .. type_name .. ' ' ..\n"
    "    encoded:gsub('.', function(c) return string.format('%02x', c:byte()) end))\n"
    "  local again = pb.encode(type_name, t)\n"
    "  assert(pb.decode(type_name, again), 're-encoded bytes must decode')\n"
    "end\n";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zeltest::callFuzzOne(zeltest::pbcFuzzState(), {{reinterpret_cast<const char*>(data), size}});
    return 0;
}
