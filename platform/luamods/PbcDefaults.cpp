// Message tables' defaults: what an absent field reads as, and how edits to absent fields
// are kept.
#include "luamods/PbcDefaults.h"

#include "luamods/PbcCodec.h"
#include "luamods/registry.h"

extern "C" {
#include <lauxlib.h>
}

namespace luamods {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

namespace {

const char* const kTypesKey = "zel.pbc.types";
// Absent sub-messages read so far, by "parent address:field", held weakly.
const char* const kPendingKey = "zel.pbc.pending";
// Fields of the metatable of an absent sub-message that was read but not yet stored.
const char* const kPendingParent = "pbc.parent";
const char* const kPendingField = "pbc.field";
const char* const kPendingType = "pbc.type";

}  // namespace

void pushFixed64(lua_State* L, uint64_t v) {
    char bytes[8];
    for (int k = 0; k < 8; k++)
        bytes[k] = static_cast<char>((v >> (8 * k)) & 0xffu);
    lua_pushlstring(L, bytes, sizeof bytes);
}

// Whether the table at idx is an absent sub-message that was read but not written.
bool isAbsentMessage(lua_State* L, int idx) {
    if (!lua_getmetatable(L, idx))
        return false;
    lua_getfield(L, -1, kPendingParent);
    const bool pending = !lua_isnil(L, -1);
    lua_pop(L, 2);
    return pending;
}

namespace {

// Pushes the weak table of absent sub-messages read so far.
void pushPendingCache(lua_State* L) {
    luamods_push_weak_values(L, kPendingKey);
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
        }
        if (!ours) {
            // Stored now, or replaced meanwhile: either way no longer the one an absent
            // field reads as.
            pushPendingCache(L);
            pushPendingKey(L, parent, lua_tostring(L, child + 3));
            lua_pushvalue(L, -1);
            lua_rawget(L, -3);
            const bool cached = lua_rawequal(L, -1, child) != 0;
            lua_pop(L, 1);
            if (cached) {
                lua_pushnil(L);
                lua_rawset(L, -3);
            } else {
                lua_pop(L, 1);
            }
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
    lua_createtable(L, 0, 6);
    pushTypeMetatable(L, type);
    lua_getfield(L, -1, "__index");
    lua_setfield(L, -3, "__index");
    // Scripts see (and could change) only the type's own metatable, never the parent and
    // the type pointer kept here.
    lua_setfield(L, -2, "__metatable");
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

}  // namespace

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

namespace {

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

}  // namespace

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

}  // namespace luamods
