// The protocol-buffer module's pattern mode: "Type field1 field2 ..." names a message type
// and some of its fields, whose values travel as separate Lua values.
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
}

#include "luamods/PbcCodec.h"
#include "luamods/PbcModule.h"
#include "luamods/PbcState.h"

namespace luamods {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

namespace {

struct Pattern {
    std::string type;
    std::vector<std::string> fields;
};

Pattern checkPattern(lua_State* L, int arg) {
    const std::string text = checkString(L, arg);
    Pattern pattern;
    const char* blanks = " \t\r\n";
    size_t at = text.find_first_not_of(blanks);
    while (at != std::string::npos) {
        const size_t end = text.find_first_of(blanks, at);
        std::string word = text.substr(at, end == std::string::npos ? end : end - at);
        if (pattern.type.empty())
            pattern.type = std::move(word);
        else
            pattern.fields.push_back(std::move(word));
        at = end == std::string::npos ? end : text.find_first_not_of(blanks, end);
    }
    luaL_argcheck(L, !pattern.type.empty(), arg, "pattern names no message type");
    return pattern;
}

// A nested message in pattern mode is its encoded bytes; false with error set otherwise.
bool bytesToMessage(lua_State* L, int v, Message* child, const FieldDescriptor* field,
                    std::string* error) {
    if (lua_type(L, v) != LUA_TSTRING) {
        *error = "field '" + field->name() + "': string expected, got " + luaL_typename(L, v);
        return false;
    }
    size_t len = 0;
    const char* data = lua_tolstring(L, v, &len);
    if (!parseBytes(child, data, len)) {
        *error =
            "field '" + field->name() + "': bad bytes for " + field->message_type()->full_name();
        return false;
    }
    return true;
}

// Sets field from the value at v as pattern mode gives it; nil leaves the field out.
bool patternValue(lua_State* L, int v, Message* msg, const FieldDescriptor* field,
                  std::string* error) {
    if (lua_isnil(L, v))
        return true;
    if (field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE)
        return valueToField(L, v, msg, field, error);
    const google::protobuf::Reflection* r = msg->GetReflection();
    if (!field->is_repeated())
        return bytesToMessage(L, v, r->MutableMessage(msg, field), field, error);
    if (lua_type(L, v) != LUA_TTABLE) {
        *error = "field '" + field->name() + "': table expected, got " + luaL_typename(L, v);
        return false;
    }
    for (int i = 1;; i++) {
        lua_rawgeti(L, v, i);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return true;
        }
        const bool ok = bytesToMessage(L, lua_gettop(L), r->AddMessage(msg, field), field, error);
        lua_pop(L, 1);
        if (!ok)
            return false;
    }
}

// Pushes field as pattern mode gives it: a nested message as its bytes ("" when absent).
void pushPatternValue(lua_State* L, const Message& msg, const FieldDescriptor* field) {
    if (field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE) {
        pushField(L, msg, field);
        return;
    }
    const google::protobuf::Reflection* r = msg.GetReflection();
    std::string bytes;
    if (!field->is_repeated()) {
        if (r->HasField(msg, field))
            r->GetMessage(msg, field).SerializePartialToString(&bytes);
        lua_pushlstring(L, bytes.data(), bytes.size());
        return;
    }
    const int n = r->FieldSize(msg, field);
    lua_createtable(L, n, 0);
    for (int i = 0; i < n; i++) {
        bytes.clear();
        r->GetRepeatedMessage(msg, field, i).SerializePartialToString(&bytes);
        lua_pushlstring(L, bytes.data(), bytes.size());
        lua_rawseti(L, -2, i + 1);
    }
}

}  // namespace

// pack("Type f1 f2 ...", v1, v2, ...): the bytes of a message holding exactly those fields.
int pbPack(lua_State* L) {
    PbcState* state = PbcState::of(L);
    const Pattern pattern = checkPattern(L, 1);
    const Descriptor* type = state->findMessage(pattern.type);
    if (type == nullptr)
        return luaL_error(L, "unknown type '%s'", pattern.type.c_str());
    luaL_checkstack(L, static_cast<int>(pattern.fields.size()) + LUA_MINSTACK, "too many fields");
    lua_settop(L, static_cast<int>(pattern.fields.size()) + 1);
    std::string bytes;
    std::string error;
    const auto fill = [&](Message* msg) {
        for (size_t i = 0; i < pattern.fields.size(); i++) {
            const FieldDescriptor* field = type->FindFieldByName(pattern.fields[i]);
            if (field == nullptr) {
                error = pattern.fields[i];  // as encode names a key that is no field
                return false;
            }
            if (!patternValue(L, static_cast<int>(i) + 2, msg, field, &error))
                return false;
        }
        return true;
    };
    if (!encodeMessage(state, type, fill, &bytes, &error))
        return raiseText(L, std::move(error));
    lua_pushlstring(L, bytes.data(), bytes.size());
    return 1;
}

// unpack("Type f1 f2 ...", bytes [, length]): the named fields' values in order; false and
// the reason on failure, as decode gives.
int pbUnpack(lua_State* L) {
    PbcState* state = PbcState::of(L);
    const Pattern pattern = checkPattern(L, 1);
    luaL_checkstring(L, 2);
    const Descriptor* type = state->findMessage(pattern.type);
    if (type == nullptr)
        return decodeFailure(L, state, "unknown type '" + pattern.type + "'");
    std::vector<const FieldDescriptor*> fields;
    for (const std::string& name : pattern.fields) {
        const FieldDescriptor* field = type->FindFieldByName(name);
        if (field == nullptr)
            return decodeFailure(L, state, name);
        fields.push_back(field);
    }
    std::unique_ptr<Message> msg(state->newMessage(type));
    std::string error;
    if (!parseArguments(L, pattern.type, msg.get(), &error))
        return decodeFailure(L, state, error);
    luaL_checkstack(L, static_cast<int>(fields.size()) + LUA_MINSTACK, "too many fields");
    for (const FieldDescriptor* field : fields)
        pushPatternValue(L, *msg, field);
    return static_cast<int>(fields.size());
}

}  // namespace luamods
