#pragma once

// Shared by the codec and the message tables' defaults.

#include <google/protobuf/descriptor.h>

#include <cstdint>

extern "C" {
#include <lua.h>
}

namespace luamods {

/// Pushes v as the 8-byte little-endian string that fixed64 and sfixed64 travel as.
void pushFixed64(lua_State* L, uint64_t v);

/// Pushes the default of a singular field (a table reading as defaults for a message).
void pushDefault(lua_State* L, const google::protobuf::FieldDescriptor* field);

/// Whether the table at idx is an absent sub-message that was read but never written: it
/// encodes to nothing while it holds nothing.
bool isAbsentMessage(lua_State* L, int idx);

}  // namespace luamods
