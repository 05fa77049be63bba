// The protocol-buffer module's encoding and decoding between Lua tables and messages.
#include "luamods/PbcCodec.h"

#include <google/protobuf/descriptor.h>

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <lauxlib.h>
}

#include "luamods/PbcDefaults.h"

namespace luamods {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// Tables nest no deeper than the wire format's own parse limit.
const int kMaxDepth = 100;

// C casts of out-of-range doubles are undefined: wrap within 64 bits, else 0.
uint64_t numberBits(lua_Number d) {
    // Negative values pass through int64_t to keep their two's-complement bits, and callers then
    // cut to their width: -1 becomes 4294967295 as uint32, and 3000000000 becomes -1294967296 as
    // int32. Fractions are dropped, so 2.9 gives 2. NaN fails both range tests and gives 0.
    if (d >= 0 && d < 18446744073709551616.0)
        return static_cast<uint64_t>(d);
    if (d < 0 && d >= -9223372036854775808.0)
        return static_cast<uint64_t>(static_cast<int64_t>(d));
    return 0;
}

std::string typeError(const FieldDescriptor* field, const char* expected, lua_State* L, int v) {
    return "field '" + field->name() + "': " + expected + " expected, got " + luaL_typename(L, v);
}

// Walks a Lua table and fills a message through reflection, with table(), set(), repeated() and
// one() calling each other for nested values. Stack indices handed to it must be absolute, since
// it pushes while it works. A failure stops the walk with the error text set, but fields written
// before it stay in the message.
class Encoder {
public:
    Encoder(lua_State* L, std::string* errorOut) : state(L), error(errorOut) {}

    bool table(int idx, Message* msg, int depth) {
        // The outermost table is depth 0, so a hundred levels of sub-messages below it are
        // accepted and the next one fails. This also ends the recursion for a table that contains
        // itself.
        if (depth > kMaxDepth)
            return fail("message nesting too deep");
        const Descriptor* type = msg->GetDescriptor();
        lua_pushnil(state);
        while (lua_next(state, idx) != 0) {
            int value = lua_gettop(state);
            // The type is tested before lua_tostring() touches the key, because converting a
            // number key to a string in place would confuse the next lua_next().
            if (lua_type(state, value - 1) != LUA_TSTRING) {
                lua_pop(state, 2);
                return fail(std::string("a field name must be a string, got ") +
                            luaL_typename(state, value - 1));
            }
            const FieldDescriptor* field = type->FindFieldByName(lua_tostring(state, value - 1));
            // Here the error is just the unknown field's name, not a sentence as in the other
            // failures. It is copied before the pop, while the key is still on the stack.
            if (field == nullptr) {
                *error = lua_tostring(state, value - 1);
                lua_pop(state, 2);
                return false;
            }
            bool ok = set(value, msg, field, depth);
            // Only the value is popped, because lua_next() needs the key to continue. On failure
            // the key goes too, leaving the stack as it was on entry.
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

    // Appends to whatever the field already holds. Reading stops at the first nil, so {1, 2, nil,
    // 4} adds only 1 and 2.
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
            // Converting back and comparing rejects numbers that are not exact ints: 1.5 turns
            // into 1 and 4294967297 also wraps to 1, and neither equals the input. Without the
            // comparison both would pass as enum value 1.
            auto number = static_cast<int>(numberBits(d));
            const auto* value =
                d == static_cast<lua_Number>(number) ? type->FindValueByNumber(number) : nullptr;
            if (value == nullptr) {
                // lua_tostring() rewrites a number in its stack slot as a string, so the message
                // is built from a copy.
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
        // The first byte is the lowest: a 1 followed by seven zero bytes gives 1. The cast to
        // unsigned char keeps bytes from 0x80 up from being sign-extended over the higher bits.
        uint64_t bits = 0;
        for (int k = 0; k < 8; k++)
            bits |= static_cast<uint64_t>(static_cast<unsigned char>(s[k])) << (8 * k);
        *out = bits;
        return true;
    }

    // A 64-bit field's bits: the fixed kinds as fixed64 takes them, the others as numbers.
    bool bits64(int v, const FieldDescriptor* field, uint64_t* out) {
        if (field->type() == FieldDescriptor::TYPE_FIXED64 ||
            field->type() == FieldDescriptor::TYPE_SFIXED64)
            return fixed64(v, field, out);
        lua_Number d = 0;
        if (!number(v, field, &d))
            return false;
        *out = numberBits(d);
        return true;
    }

    // Converts one Lua value to the field's C++ type, then appends it when add is true or sets the
    // singular field otherwise. Type mismatches are errors, but integers outside the field's range
    // wrap as in numberBits().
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
                if (!bits64(v, field, &bits))
                    return false;
                auto x = static_cast<int64_t>(bits);
                add ? r->AddInt64(msg, field, x) : r->SetInt64(msg, field, x);
                return true;
            }
            case FieldDescriptor::CPPTYPE_UINT64: {
                if (!bits64(v, field, &bits))
                    return false;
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
                // Only real booleans are accepted. lua_toboolean() alone would turn the number 0
                // into true, since in Lua only nil and false are false.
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
                // Numbers are accepted as well, and lua_tolstring() then changes the stack slot
                // into a string. Inside a table walk that slot is a copy, so the Lua table keeps
                // its number; through valueToField() it is the caller's own slot.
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
                // MutableMessage() marks the field as present even if nothing is written to it,
                // which is why the empty case further down has to clear it again. If the
                // sub-message already exists, the table's fields are merged into it. An element
                // added to a repeated field stays, even when empty.
                Message* child = add ? r->AddMessage(msg, field) : r->MutableMessage(msg, field);
                if (!table(v, child, depth + 1))
                    return false;
                // An absent sub-message that was only read (or only had an empty repeated
                // field read) stays absent: reading never adds a field to the encoding.
                if (!add && isAbsentMessage(state, v)) {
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
            // A Lua number stored as a double is exact only up to 2^53, so 9007199254740993 would
            // come back as 9007199254740992. The sfixed64 kind goes out through pushFixed64()
            // instead; other signed 64-bit kinds are rounded this way.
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
            // Reads the raw number rather than a descriptor, because a message can carry enum
            // numbers its type does not name. Those return false, and each caller decides what to
            // do with the gap.
            int number = rep ? r->GetRepeatedEnumValue(msg, field, i) : r->GetEnumValue(msg, field);
            const auto* value = field->enum_type()->FindValueByNumber(number);
            if (value == nullptr)
                return false;
            lua_pushstring(L, value->name().c_str());
            return true;
        }
        case FieldDescriptor::CPPTYPE_STRING: {
            // The returned reference may point into scratch or into the message. lua_pushlstring()
            // copies the bytes before scratch dies, and the explicit length preserves embedded
            // zero bytes.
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
    // Turns a relative index into an absolute one before anything is pushed: with five values on
    // the stack, -1 becomes 5.
    if (idx < 0)
        idx = lua_gettop(L) + idx + 1;
    return Encoder(L, error).table(idx, msg, 0);
}

bool valueToField(lua_State* L, int idx, Message* msg, const FieldDescriptor* field,
                  std::string* error) {
    if (idx < 0)
        idx = lua_gettop(L) + idx + 1;
    // Depth restarts at 0 here, so the nesting limit is counted from this field's message and not
    // from any message around it.
    return Encoder(L, error).set(idx, msg, field, 0);
}

// Leaves exactly one value on the stack in each case. A repeated field gives a new table even when
// empty, an unset field with presence gives its default, and a singular enum number without a name
// gives nil.
void pushField(lua_State* L, const Message& msg, const FieldDescriptor* field) {
    const Reflection* r = msg.GetReflection();
    if (field->is_repeated()) {
        const int n = r->FieldSize(msg, field);
        lua_createtable(L, n, 0);
        // next advances only for values that were pushed, so the list has no holes. If the middle
        // one of three enum numbers has no name, the other two land at 1 and 2. A hole would make
        // repeated() stop early when the table is encoded again.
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

void pushMessage(lua_State* L, const Message& msg) {
    // Each nesting level reserves its own slots, since pushValue() calls back here for
    // sub-messages while the outer table, field name and list are still on the stack.
    if (!lua_checkstack(L, 8))
        luaL_error(L, "message nesting too deep");
    const Reflection* r = msg.GetReflection();
    std::vector<const FieldDescriptor*> fields;
    // ListFields() yields only fields that are set, so absent ones get no key in the table.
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
            // The field name is already on the stack. It has to be dropped when no value follows,
            // or the next lua_rawset() would not find the table at -3.
            lua_pop(L, 1);
            continue;
        }
        lua_rawset(L, -3);
    }
    // Attached last, once the table is filled; the fields themselves are stored with raw sets,
    // which ignore metatables.
    pushTypeMetatable(L, msg.GetDescriptor());
    lua_setmetatable(L, -2);
}

}  // namespace luamods
