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

/// Sets one field of msg from the Lua value at idx, as a table's value for that key would
/// be set (a table for a repeated field). False with error set when the value does not fit.
bool valueToField(lua_State* L, int idx, google::protobuf::Message* msg,
                  const google::protobuf::FieldDescriptor* field, std::string* error);

/// Pushes one field of msg as decoding gives it, its default when absent: a table for a
/// repeated field, nil for an enum number the enum does not name.
void pushField(lua_State* L, const google::protobuf::Message& msg,
               const google::protobuf::FieldDescriptor* field);

/// Pushes msg as a table of its present fields, with the metatable that supplies defaults.
void pushMessage(lua_State* L, const google::protobuf::Message& msg);

/// Pushes the metatable of a message type: absent fields read as their defaults, and a
/// key that is not a field reads as nil.
void pushTypeMetatable(lua_State* L, const google::protobuf::Descriptor* type);

}  // namespace luamods
