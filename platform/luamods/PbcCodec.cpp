// The protocol-buffer module's encoding and decoding between Lua tables and messages.
#include "luamods/PbcCodec.h"

#include <google/protobuf/descriptor.h>

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <lauxlib.h>
}

namespace luamods {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

const char* const kTypesKey = "zel.pbc.types";
// Absent sub-messages read so far, by "parent address:field", held weakly.
const char* const kPendingKey = "zel.pbc.pending";
// Fields of the metatable of an absent sub-message that was read but not yet stored.
const char* const kPendingParent = "pbc.parent";
const char* const kPendingField = "pbc.field";
const char* const kPendingType = "pbc.type";
// Tables nest no deeper than the wire format's own parse limit.
const int kMaxDepth = 100;

// C casts of out-of-range doubles are undefined: wrap within 64 bits, else 0.
uint64_t numberBits(lua_Number d) {
    if (d >= 0 && d < 18446744073709551616.0)
        return static_cast<uint64_t>(d);
    if (d < 0 && d >= -9223372036854775808.0)
        return static_cast<uint64_t>(static_cast<int64_t>(d));
    return 0;
}

void pushFixed64(lua_State* L, uint64_t v) {
    char bytes[8];
    for (int k = 0; k < 8; k++)
        bytes[k] = static_cast<char>((v >> (8 * k)) & 0xffu);
    lua_pushlstring(L, bytes, sizeof bytes);
}

std::string typeError(const FieldDescriptor* field, const char* expected, lua_State* L, int v) {
    return "field '" + field->name() + "': " + expected + " expected, got " + luaL_typename(L, v);
}

// Whether the table at idx is an absent sub-message that was read but not written.
bool isPending(lua_State* L, int idx) {
    if (!lua_getmetatable(L, idx))
        return false;
    lua_getfield(L, -1, kPendingParent);
    const bool pending = !lua_isnil(L, -1);
    lua_pop(L, 2);
    return pending;
}

class Encoder {
public:
    Encoder(lua_State* L, std::string* errorOut) : state(L), error(errorOut) {}

    bool table(int idx, Message* msg, int depth) {
        if (depth > kMaxDepth)
            return fail("message nesting too deep");
        const Descriptor* type = msg->GetDescriptor();
        lua_pushnil(state);
        while (lua_next(state, idx) != 0) {
            int value = lua_gettop(state);
            if (lua_type(state, value - 1) != LUA_TSTRING) {
                lua_pop(state, 2);
                return fail(std::string("a field name must be a string, got ") +
                            luaL_typename(state, value - 1));
            }
            const FieldDescriptor* field = type->FindFieldByName(lua_tostring(state, value - 1));
            if (field == nullptr) {
                *error = lua_tostring(state, value - 1);
                lua_pop(state, 2);
                return false;
            }
            bool ok = set(value, msg, field, depth);
            lua_pop(state, 1);
            if (!ok) {
                lua_pop(state, 1);
                return false;
            }
        }
        return true;
    }

    bool set(int v, Message* msg, const FieldDescriptor* field, int depth) {
        return field->is_repeated() ? repeated(v, msg, field, depth)
                                    : one(v, msg, field, false, depth);
    }

private:
    bool fail(std::string text) {
        *error = std::move(text);
        return false;
    }

    bool repeated(int v, Message* msg, const FieldDescriptor* field, int depth) {
        if (lua_type(state, v) != LUA_TTABLE)
            return fail(typeError(field, "table", state, v));
        for (int i = 1;; i++) {
            lua_rawgeti(state, v, i);
            if (lua_isnil(state, -1)) {
                lua_pop(state, 1);
                return true;
            }
            bool ok = one(lua_gettop(state), msg, field, true, depth);
            lua_pop(state, 1);
            if (!ok)
                return false;
        }
    }

    bool number(int v, const FieldDescriptor* field, lua_Number* out) {
        if (lua_type(state, v) != LUA_TNUMBER)
            return fail(typeError(field, "number", state, v));
        *out = lua_tonumber(state, v);
        return true;
    }

    // An enum value by name or by number; null with the error set when it names none.
    const google::protobuf::EnumValueDescriptor* enumValue(int v, const FieldDescriptor* field) {
        const auto* type = field->enum_type();
        if (lua_type(state, v) == LUA_TNUMBER) {
            lua_Number d = lua_tonumber(state, v);
            auto number = static_cast<int>(numberBits(d));
            const auto* value =
                d == static_cast<lua_Number>(number) ? type->FindValueByNumber(number) : nullptr;
            if (value == nullptr) {
                lua_pushvalue(state, v);
                fail("field '" + field->name() + "': " + lua_tostring(state, -1) +
                     " is not a value of " + type->full_name());
                lua_pop(state, 1);
            }
            return value;
        }
        if (lua_type(state, v) != LUA_TSTRING) {
            fail(typeError(field, "enum name or number", state, v));
            return nullptr;
        }
        const auto* value = type->FindValueByName(lua_tostring(state, v));
        if (value == nullptr)
            fail("field '" + field->name() + "': '" + lua_tostring(state, v) +
                 "' is not a value of " + type->full_name());
        return value;
    }

    // fixed64 and sfixed64 travel as 8-byte little-endian strings; numbers are taken too.
    bool fixed64(int v, const FieldDescriptor* field, uint64_t* out) {
        if (lua_type(state, v) == LUA_TNUMBER) {
            *out = numberBits(lua_tonumber(state, v));
            return true;
        }
        size_t len = 0;
        const char* s = lua_type(state, v) == LUA_TSTRING ? lua_tolstring(state, v, &len) : nullptr;
        if (s == nullptr || len != 8)
            return fail(typeError(field, "8-byte string", state, v));
        uint64_t bits = 0;
        for (int k = 0; k < 8; k++)
            bits |= static_cast<uint64_t>(static_cast<unsigned char>(s[k])) << (8 * k);
        *out = bits;
        return true;
    }

    bool one(int v, Message* msg, const FieldDescriptor* field, bool add, int depth) {
        const Reflection* r = msg->GetReflection();
        lua_Number d = 0;
        uint64_t bits = 0;
        switch (field->cpp_type()) {
            case FieldDescriptor::CPPTYPE_INT32: {
                if (!number(v, field, &d))
                    return false;
                auto x = static_cast<int32_t>(numberBits(d));
                add ? r->AddInt32(msg, field, x) : r->SetInt32(msg, field, x);
                return true;
            }
            case FieldDescriptor::CPPTYPE_UINT32: {
                if (!number(v, field, &d))
                    return false;
                auto x = static_cast<uint32_t>(numberBits(d));
                add ? r->AddUInt32(msg, field, x) : r->SetUInt32(msg, field, x);
                return true;
            }
            case FieldDescriptor::CPPTYPE_INT64: {
                if (field->type() == FieldDescriptor::TYPE_SFIXED64) {
                    if (!fixed64(v, field, &bits))
                        return false;
                } else {
                    if (!number(v, field, &d))
                        return false;
                    bits = numberBits(d);
                }
                auto x = static_cast<int64_t>(bits);
                add ? r->AddInt64(msg, field, x) : r->SetInt64(msg, field, x);
                return true;
            }
            case FieldDescriptor::CPPTYPE_UINT64: {
                if (field->type() == FieldDescriptor::TYPE_FIXED64) {
                    if (!fixed64(v, field, &bits))
                        return false;
                } else {
                    if (!number(v, field, &d))
                        return false;
                    bits = numberBits(d);
                }
                add ? r->AddUInt64(msg, field, bits) : r->SetUInt64(msg, field, bits);
                return true;
            }
            case FieldDescriptor::CPPTYPE_DOUBLE: {
                if (!number(v, field, &d))
                    return false;
                auto x = static_cast<double>(d);
                add ? r->AddDouble(msg, field, x) : r->SetDouble(msg, field, x);
                return true;
            }
            case FieldDescriptor::CPPTYPE_FLOAT: {
                if (!number(v, field, &d))
                    return false;
                auto x = static_cast<float>(d);
                add ? r->AddFloat(msg, field, x) : r->SetFloat(msg, field, x);
                return true;
            }
            case FieldDescriptor::CPPTYPE_BOOL: {
                if (lua_type(state, v) != LUA_TBOOLEAN)
                    return fail(typeError(field, "boolean", state, v));
                bool x = lua_toboolean(state, v) != 0;
                add ? r->AddBool(msg, field, x) : r->SetBool(msg, field, x);
                return true;
            }
            case FieldDescriptor::CPPTYPE_ENUM: {
                const auto* value = enumValue(v, field);
                if (value == nullptr)
                    return false;
                add ? r->AddEnum(msg, field, value) : r->SetEnum(msg, field, value);
                return true;
            }
            case FieldDescriptor::CPPTYPE_STRING: {
                if (!lua_isstring(state, v))
                    return fail(typeError(field, "string", state, v));
                size_t len = 0;
                const char* s = lua_tolstring(state, v, &len);
                std::string x(s, len);
                add ? r->AddString(msg, field, std::move(x))
                    : r->SetString(msg, field, std::move(x));
                return true;
            }
            case FieldDescriptor::CPPTYPE_MESSAGE: {
                if (lua_type(state, v) != LUA_TTABLE)
                    return fail(typeError(field, "table", state, v));
                Message* child = add ? r->AddMessage(msg, field) : r->MutableMessage(msg, field);
                if (!table(v, child, depth + 1))
                    return false;
                // An absent sub-message that was only read (or only had an empty repeated
                // field read) stays absent: reading never adds a field to the encoding.
                if (!add && isPending(state, v)) {
                    std::vector<const FieldDescriptor*> set;
                    child->GetReflection()->ListFields(*child, &set);
                    if (set.empty())
                        r->ClearField(msg, field);
                }
                return true;
            }
        }
        return fail("field '" + field->name() + "': unsupported type");
    }

    lua_State* state;
    std::string* error;
};

// Pushes the weak table of absent sub-messages read so far.
void pushPendingCache(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kPendingKey);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kPendingKey);
}

// Pushes the cache key of field `name` of the table at idx.
void pushPendingKey(lua_State* L, int idx, const char* name) {
    lua_pushfstring(L, "%p:%s", lua_topointer(L, idx), name);
}

// Stores the absent sub-message at idx in its parent, and the parent in its own while it
// is absent too, up to a message that is stored. A parent whose field meanwhile holds
// another table is left as it is: the script replaced the message.
void attachPending(lua_State* L, int idx) {
    lua_pushvalue(L, idx);
    for (;;) {
        const int child = lua_gettop(L);
        if (!lua_getmetatable(L, child)) {
            lua_pop(L, 1);
            return;
        }
        lua_getfield(L, -1, kPendingParent);  // child mt parent
        if (lua_isnil(L, -1)) {
            lua_pop(L, 3);
            return;
        }
        lua_getfield(L, -2, kPendingField);  // child mt parent name
        const int parent = child + 2;
        lua_pushvalue(L, -1);
        lua_rawget(L, parent);
        const bool empty = lua_isnil(L, -1);
        const bool ours = lua_rawequal(L, -1, child) != 0;
        lua_pop(L, 1);
        if (empty) {
            lua_pushvalue(L, -1);
            lua_pushvalue(L, child);
            lua_rawset(L, parent);
            pushPendingCache(L);
            pushPendingKey(L, parent, lua_tostring(L, child + 3));
            lua_pushnil(L);
            lua_rawset(L, -3);
            lua_pop(L, 1);
        }
        if (!empty && !ours) {
            lua_pop(L, 4);
            return;
        }
        // Go on with the parent.
        lua_pop(L, 1);          // child mt parent
        lua_replace(L, child);  // parent mt
        lua_pop(L, 1);          // parent
    }
}

// __newindex of an absent sub-message: its first write stores it (and its absent parents),
// and from then on it is a message table like any other.
int writePending(lua_State* L) {
    attachPending(L, 1);
    lua_settop(L, 3);
    lua_rawset(L, 1);
    lua_getmetatable(L, 1);
    lua_getfield(L, -1, kPendingType);
    const auto* type = static_cast<const Descriptor*>(lua_touserdata(L, -1));
    pushTypeMetatable(L, type);
    lua_setmetatable(L, 1);
    return 0;
}

// Pushes the absent sub-message `field` of the table at idx: the one read before while it
// is still unwritten, else a new table that reads as defaults and knows its parent.
void pushAbsentMessage(lua_State* L, int idx, const FieldDescriptor* field) {
    pushPendingCache(L);
    pushPendingKey(L, idx, field->name().c_str());
    lua_pushvalue(L, -1);
    lua_rawget(L, -3);  // cache key child?
    if (!lua_isnil(L, -1)) {
        lua_replace(L, -3);
        lua_pop(L, 1);
        return;
    }
    lua_pop(L, 1);
    lua_newtable(L);  // cache key child
    const Descriptor* type = field->message_type();
    lua_createtable(L, 0, 5);
    pushTypeMetatable(L, type);
    lua_getfield(L, -1, "__index");
    lua_setfield(L, -3, "__index");
    lua_pop(L, 1);
    lua_pushcfunction(L, writePending);
    lua_setfield(L, -2, "__newindex");
    lua_pushvalue(L, idx);
    lua_setfield(L, -2, kPendingParent);
    lua_pushstring(L, field->name().c_str());
    lua_setfield(L, -2, kPendingField);
    lua_pushlightuserdata(L, const_cast<Descriptor*>(type));
    lua_setfield(L, -2, kPendingType);
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_insert(L, -4);  // child cache key child
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void pushDefault(lua_State* L, const FieldDescriptor* field) {
    switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32:
            lua_pushnumber(L, field->default_value_int32());
            break;
        case FieldDescriptor::CPPTYPE_UINT32:
            lua_pushnumber(L, field->default_value_uint32());
            break;
        case FieldDescriptor::CPPTYPE_INT64:
            if (field->type() == FieldDescriptor::TYPE_SFIXED64)
                pushFixed64(L, static_cast<uint64_t>(field->default_value_int64()));
            else
                lua_pushnumber(L, static_cast<lua_Number>(field->default_value_int64()));
            break;
        case FieldDescriptor::CPPTYPE_UINT64:
            if (field->type() == FieldDescriptor::TYPE_FIXED64)
                pushFixed64(L, field->default_value_uint64());
            else
                lua_pushnumber(L, static_cast<lua_Number>(field->default_value_uint64()));
            break;
        case FieldDescriptor::CPPTYPE_DOUBLE:
            lua_pushnumber(L, field->default_value_double());
            break;
        case FieldDescriptor::CPPTYPE_FLOAT:
            lua_pushnumber(L, static_cast<lua_Number>(field->default_value_float()));
            break;
        case FieldDescriptor::CPPTYPE_BOOL:
            lua_pushboolean(L, field->default_value_bool());
            break;
        case FieldDescriptor::CPPTYPE_ENUM:
            lua_pushstring(L, field->default_value_enum()->name().c_str());
            break;
        case FieldDescriptor::CPPTYPE_STRING: {
            const std::string& s = field->default_value_string();
            lua_pushlstring(L, s.data(), s.size());
            break;
        }
        case FieldDescriptor::CPPTYPE_MESSAGE:
            lua_newtable(L);
            pushTypeMetatable(L, field->message_type());
            lua_setmetatable(L, -2);
            break;
    }
}

// __index of a message table; upvalue 1 is the type's descriptor. A key that is no field
// reads as nil, as in a plain table: scripts test `if msg.x then`, and code built against
// an older or newer message type reads fields the other side lacks.
int readDefault(lua_State* L) {
    const auto* type = static_cast<const Descriptor*>(lua_touserdata(L, lua_upvalueindex(1)));
    const FieldDescriptor* field = nullptr;
    if (lua_type(L, 2) == LUA_TSTRING)
        field = type->FindFieldByName(lua_tostring(L, 2));
    if (field == nullptr)
        return 0;
    if (field->is_repeated()) {
        // Stored at once, so edits (table.insert writes past any metatable) are kept; an
        // empty repeated field encodes to nothing, so the bytes change only when it grows.
        lua_newtable(L);
        lua_pushvalue(L, 2);
        lua_pushvalue(L, -2);
        lua_rawset(L, 1);
        attachPending(L, 1);
        return 1;
    }
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
        pushAbsentMessage(L, 1, field);
        return 1;
    }
    pushDefault(L, field);
    return 1;
}

// Pushes element i of a repeated field, or the singular value when i < 0. False (nothing
// pushed) for an enum number the type does not name.
bool pushValue(lua_State* L, const Message& msg, const FieldDescriptor* field, int i) {
    const Reflection* r = msg.GetReflection();
    bool rep = i >= 0;
    switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32:
            lua_pushnumber(L, rep ? r->GetRepeatedInt32(msg, field, i) : r->GetInt32(msg, field));
            return true;
        case FieldDescriptor::CPPTYPE_UINT32:
            lua_pushnumber(L, rep ? r->GetRepeatedUInt32(msg, field, i) : r->GetUInt32(msg, field));
            return true;
        case FieldDescriptor::CPPTYPE_INT64: {
            int64_t v = rep ? r->GetRepeatedInt64(msg, field, i) : r->GetInt64(msg, field);
            if (field->type() == FieldDescriptor::TYPE_SFIXED64)
                pushFixed64(L, static_cast<uint64_t>(v));
            else
                lua_pushnumber(L, static_cast<lua_Number>(v));
            return true;
        }
        case FieldDescriptor::CPPTYPE_UINT64: {
            uint64_t v = rep ? r->GetRepeatedUInt64(msg, field, i) : r->GetUInt64(msg, field);
            if (field->type() == FieldDescriptor::TYPE_FIXED64)
                pushFixed64(L, v);
            else
                lua_pushnumber(L, static_cast<lua_Number>(v));
            return true;
        }
        case FieldDescriptor::CPPTYPE_DOUBLE:
            lua_pushnumber(L, rep ? r->GetRepeatedDouble(msg, field, i) : r->GetDouble(msg, field));
            return true;
        case FieldDescriptor::CPPTYPE_FLOAT:
            lua_pushnumber(L, static_cast<lua_Number>(rep ? r->GetRepeatedFloat(msg, field, i)
                                                          : r->GetFloat(msg, field)));
            return true;
        case FieldDescriptor::CPPTYPE_BOOL:
            lua_pushboolean(L, rep ? r->GetRepeatedBool(msg, field, i) : r->GetBool(msg, field));
            return true;
        case FieldDescriptor::CPPTYPE_ENUM: {
            int number = rep ? r->GetRepeatedEnumValue(msg, field, i) : r->GetEnumValue(msg, field);
            const auto* value = field->enum_type()->FindValueByNumber(number);
            if (value == nullptr)
                return false;
            lua_pushstring(L, value->name().c_str());
            return true;
        }
        case FieldDescriptor::CPPTYPE_STRING: {
            std::string scratch;
            const std::string& s = rep ? r->GetRepeatedStringReference(msg, field, i, &scratch)
                                       : r->GetStringReference(msg, field, &scratch);
            lua_pushlstring(L, s.data(), s.size());
            return true;
        }
        case FieldDescriptor::CPPTYPE_MESSAGE:
            pushMessage(L, rep ? r->GetRepeatedMessage(msg, field, i) : r->GetMessage(msg, field));
            return true;
    }
    return false;
}

}  // namespace

bool tableToMessage(lua_State* L, int idx, Message* msg, std::string* error) {
    if (idx < 0)
        idx = lua_gettop(L) + idx + 1;
    return Encoder(L, error).table(idx, msg, 0);
}

bool valueToField(lua_State* L, int idx, Message* msg, const FieldDescriptor* field,
                  std::string* error) {
    if (idx < 0)
        idx = lua_gettop(L) + idx + 1;
    return Encoder(L, error).set(idx, msg, field, 0);
}

void pushField(lua_State* L, const Message& msg, const FieldDescriptor* field) {
    const Reflection* r = msg.GetReflection();
    if (field->is_repeated()) {
        const int n = r->FieldSize(msg, field);
        lua_createtable(L, n, 0);
        int next = 1;
        for (int i = 0; i < n; i++) {
            if (pushValue(L, msg, field, i))
                lua_rawseti(L, -2, next++);
        }
        return;
    }
    if (field->has_presence() && !r->HasField(msg, field)) {
        pushDefault(L, field);
        return;
    }
    if (!pushValue(L, msg, field, -1))
        lua_pushnil(L);
}

void pushTypeMetatable(lua_State* L, const Descriptor* type) {
    lua_getfield(L, LUA_REGISTRYINDEX, kTypesKey);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kTypesKey);
    }
    lua_pushlightuserdata(L, const_cast<Descriptor*>(type));
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 1);
        lua_pushlightuserdata(L, const_cast<Descriptor*>(type));
        lua_pushcclosure(L, readDefault, 1);
        lua_setfield(L, -2, "__index");
        lua_pushlightuserdata(L, const_cast<Descriptor*>(type));
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_remove(L, -2);
}

void pushMessage(lua_State* L, const Message& msg) {
    if (!lua_checkstack(L, 8))
        luaL_error(L, "message nesting too deep");
    const Reflection* r = msg.GetReflection();
    std::vector<const FieldDescriptor*> fields;
    r->ListFields(msg, &fields);
    lua_createtable(L, 0, static_cast<int>(fields.size()));
    for (const FieldDescriptor* field : fields) {
        lua_pushstring(L, field->name().c_str());
        if (field->is_repeated()) {
            int n = r->FieldSize(msg, field);
            lua_createtable(L, n, 0);
            int next = 1;
            for (int i = 0; i < n; i++) {
                if (pushValue(L, msg, field, i))
                    lua_rawseti(L, -2, next++);
            }
        } else if (!pushValue(L, msg, field, -1)) {
            lua_pop(L, 1);
            continue;
        }
        lua_rawset(L, -3);
    }
    pushTypeMetatable(L, msg.GetDescriptor());
    lua_setmetatable(L, -2);
}

}  // namespace luamods
