#pragma once

#include <google/protobuf/message.h>

#include <string>

extern "C" {
#include <lua.h>
}

namespace luamods {

/// Fills msg from the Lua table at idx (keys are field names). False with error set when a
/// key is not a field (error is then the key itself) or a value does not fit its field.
bool tableToMessage(lua_State* L, int idx, google::protobuf::Message* msg, std::string* error);

/// Pushes msg as a table of its present fields, with the metatable that supplies defaults.
void pushMessage(lua_State* L, const google::protobuf::Message& msg);

/// Pushes the metatable of a message type: absent fields read as their defaults, and a
/// key that is not a field reads as nil.
void pushTypeMetatable(lua_State* L, const google::protobuf::Descriptor* type);

}  // namespace luamods
