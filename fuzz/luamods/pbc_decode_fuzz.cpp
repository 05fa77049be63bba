// protobuf.decode and unpack on arbitrary bytes: whatever decodes must encode (and pack)
// again, and reading its fields changes no byte of its encoding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "PbcFuzzState.h"

namespace {

// The first input byte modulo 3 picks an entry, so that divisor must match the count here. Each
// name must also be a key of the script's `fields`, built as package, dot, message name, or ipairs
// would raise on nil.
const char* const kTypes[] = {"zel.test.Player", "zel.test.Node", "zel.test3.Status"};

}  // namespace

// `again` is encoded before the fields are read and compared afterwards, so a read that alters the
// table shows up. The pattern is the type name followed by its field names; select('#') counts nil
// results too, so absent fields still add up to `n`.
const char zeltest::kPbcFuzzScript[] =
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Guards data[0] and keeps size - 1 from wrapping. A first byte of 4 picks entry 1,
    // zel.test.Node; a lone byte gives an empty message.
    if (size < 1)
        return 0;
    // decode reports bad bytes; it never raises
    zeltest::callFuzzOne(
        zeltest::pbcFuzzState(),
        {kTypes[data[0] % 3], {reinterpret_cast<const char*>(data + 1), size - 1}});
    return 0;
}
