// The protocol-buffer module: register descriptor sets, encode tables, decode bytes.

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
}

#include "engine/files/FileSearch.h"
#include "luamods/PbcCodec.h"
#include "luamods/PbcModule.h"
#include "luamods/PbcState.h"
#include "luamods/luamods.h"

namespace luamods {

using google::protobuf::Descriptor;
using google::protobuf::Message;

std::string checkString(lua_State* L, int arg) {
    size_t len = 0;
    const char* s = luaL_checklstring(L, arg, &len);
    return std::string(s, len);
}

// The returned 2 counts the Lua results just pushed, so a caller can return this call's value
// directly from its C function.
int decodeFailure(lua_State* L, PbcState* state, const std::string& text) {
    state->setLastError(text);
    lua_pushboolean(L, 0);
    lua_pushlstring(L, text.data(), text.size());
    return 2;
}

// Raises the error text as it is, as encode does.
int raiseText(lua_State* L, std::string text) {
    lua_pushlstring(L, text.data(), text.size());
    // lua_error does not return and, in a Lua built as C, jumps past destructors, so the string's
    // buffer is given up here, once Lua holds its own copy.
    text = std::string();
    return lua_error(L);
}

bool parseBytes(Message* msg, const char* data, size_t len) {
    try {
        // ParsePartialFromArray takes an int, so a longer input is refused before the cast could
        // turn it negative. The partial form also accepts messages that lack required fields.
        return len <= static_cast<size_t>(INT32_MAX) &&
               msg->ParsePartialFromArray(data, static_cast<int>(len));
    } catch (const std::exception&) {
        return false;
    }
}

// Parses (bytes [, length]) at arguments 2 and 3 as a `name` message into msg; false with
// the failure's text (decode's texts) in error.
bool parseArguments(lua_State* L, const std::string& name, Message* msg, std::string* error) {
    size_t len = 0;
    const char* data = luaL_checklstring(L, 2, &len);
    // (bytes, length) reads the first `length` bytes.
    if (!lua_isnoneornil(L, 3)) {
        const lua_Number length = luaL_checknumber(L, 3);
        // Written as a negated range test so that NaN fails too. For a 10-byte string, 4 reads the
        // first four bytes and 2.9 is cut to 2, while -1 and 11 are refused.
        if (!(length >= 0 && length <= static_cast<lua_Number>(len))) {
            *error = "decode fail: length out of range for " + name;
            return false;
        }
        len = static_cast<size_t>(length);
    }
    if (!parseBytes(msg, data, len)) {
        *error = "decode fail: bad bytes for " + name;
        return false;
    }
    return true;
}

bool encodeMessage(PbcState* state, const Descriptor* type,
                   const std::function<bool(Message*)>& fill, std::string* bytes,
                   std::string* error) {
    // Owned here, so the message is freed on each return path and when fill throws a
    // std::exception, which becomes error text instead of passing up through Lua's frames.
    std::unique_ptr<Message> msg(state->newMessage(type));
    try {
        if (!fill(msg.get()))
            return false;
        // Partial, so a table that leaves out required fields still encodes.
        if (!msg->SerializePartialToString(bytes)) {
            *error = "cannot encode " + type->full_name();
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
}

namespace {

// A zero byte would make the file system open a different, shorter name.
std::string checkFileName(lua_State* L, int arg) {
    size_t len = 0;
    const char* s = luaL_checklstring(L, arg, &len);
    // Lua strings end in an extra zero, so strlen stays in bounds. For "a\0b" it gives 1 against a
    // length of 3, and the argument error is raised.
    luaL_argcheck(L, std::strlen(s) == len, arg, "file name contains a zero byte");
    return std::string(s, len);
}

// Never returns null: luaL_error leaves the function when the name is unknown.
const Descriptor* checkType(lua_State* L, PbcState* state, int arg) {
    const Descriptor* type = state->findMessage(checkString(L, arg));
    if (type == nullptr)
        luaL_error(L, "unknown type '%s'", lua_tostring(L, arg));
    return type;
}

// Scripts get only the fixed text "register fail"; the reason waits in the last error, set by
// registerSet when it returns false or by the catch here. Files of the set built before the
// failure stay in the pool, and a later registration skips them by name.
int registerBytes(lua_State* L, PbcState* state, const std::string& bytes) {
    bool ok = false;
    try {
        ok = state->registerSet(bytes);
    } catch (const std::exception& e) {
        state->setLastError(e.what());
    }
    if (!ok)
        return luaL_error(L, "register fail");
    return 0;
}

int pbRegister(lua_State* L) {
    PbcState* state = PbcState::of(L);
    return registerBytes(L, state, checkString(L, 1));
}

int pbRegisterFile(lua_State* L) {
    PbcState* state = PbcState::of(L);
    std::string name = checkFileName(L, 1);
    const auto& files = engine::FileSearch::getInstance();
    if (!files.isFileExist(name)) {
        state->setLastError("cannot read file " + name);
        return luaL_error(L, "register fail");
    }
    std::vector<unsigned char> data = files.getDataFromFile(name);
    return registerBytes(L, state, std::string(data.begin(), data.end()));
}

// encode(type, table [, fn, ...]): with fn, the result of fn(bytes, length, ...).
int pbEncode(lua_State* L) {
    PbcState* state = PbcState::of(L);
    const Descriptor* type = checkType(L, state, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    // A nil third argument counts as no callback; any arguments after it are then ignored.
    const bool callback = !lua_isnoneornil(L, 3);
    if (callback)
        luaL_checktype(L, 3, LUA_TFUNCTION);
    std::string bytes;
    std::string error;
    // The same error string serves fill and encodeMessage, so whichever fails leaves its text
    // there for raiseText.
    const bool ok = encodeMessage(
        state, type, [&](Message* msg) { return tableToMessage(L, 2, msg, &error); }, &bytes,
        &error);
    if (!ok)
        return raiseText(L, std::move(error));
    lua_pushlstring(L, bytes.data(), bytes.size());
    if (!callback)
        return 1;
    const size_t length = bytes.size();
    // fn may raise an error that skips this function's destructors, so the buffer is released
    // before the call; the length was saved above and Lua has its own copy of the bytes.
    bytes = std::string();
    // Stack: type table fn extra... bytes. The call leaves only what fn returns above table.
    const int extras = lua_gettop(L) - 4;
    // For encode("T", t, fn, 7, 8) the top is 6 with bytes pushed, so extras is 2. The inserts
    // then line up fn(bytes, length, 7, 8), a call with four arguments, while the original fn
    // stays at index 3.
    lua_pushvalue(L, 3);
    lua_insert(L, 4);  // type table fn fn extra... bytes
    lua_insert(L, 5);  // type table fn fn bytes extra...
    lua_pushinteger(L, static_cast<lua_Integer>(length));
    lua_insert(L, 6);  // type table fn fn bytes length extra...
    lua_call(L, 2 + extras, LUA_MULTRET);
    // Type, table and fn still lie below the results, so the remaining count is what fn returned,
    // possibly zero.
    return lua_gettop(L) - 3;
}

int pbDecode(lua_State* L) {
    PbcState* state = PbcState::of(L);
    std::string name = checkString(L, 1);
    // Checked ahead of the type lookup: a non-string here raises even for an unknown type, whereas
    // an unknown type or bad bytes return false and a text.
    luaL_checkstring(L, 2);
    const Descriptor* type = state->findMessage(name);
    if (type == nullptr)
        return decodeFailure(L, state, "unknown type '" + name + "'");
    std::unique_ptr<Message> msg(state->newMessage(type));
    std::string error;
    if (!parseArguments(L, name, msg.get(), &error))
        return decodeFailure(L, state, error);
    pushMessage(L, *msg);
    return 1;
}

// Decoding is eager, so nested messages are tables already.
int pbExtract(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 1);
    return 1;
}

int pbDefault(lua_State* L) {
    PbcState* state = PbcState::of(L);
    const Descriptor* type = checkType(L, state, 1);
    if (lua_isnoneornil(L, 2)) {
        // Drops an explicit nil, so the new table lands at index 2, where the shared code below
        // expects it.
        lua_settop(L, 1);
        lua_newtable(L);
    } else {
        luaL_checktype(L, 2, LUA_TTABLE);
        lua_settop(L, 2);
    }
    pushTypeMetatable(L, type);
    // A table passed in is changed in place and returned, and loses any metatable it had. The
    // metatable is shared by all tables of the type.
    lua_setmetatable(L, 2);
    return 1;
}

int pbEnumId(lua_State* L) {
    PbcState* state = PbcState::of(L);
    const auto* type = state->findEnum(checkString(L, 1));
    const auto* value = type != nullptr ? type->FindValueByName(checkString(L, 2)) : nullptr;
    // An unknown type or value name gives no result at all, which reads as nil in an assignment.
    // Argument 2 is checked only once the type is found.
    if (value == nullptr)
        return 0;
    lua_pushinteger(L, value->number());
    return 1;
}

int pbCheck(lua_State* L) {
    PbcState* state = PbcState::of(L);
    const Descriptor* type = state->findMessage(checkString(L, 1));
    bool found = type != nullptr;
    if (found && !lua_isnoneornil(L, 2))
        found = type->FindFieldByName(checkString(L, 2)) != nullptr;
    lua_pushboolean(L, found);
    return 1;
}

// Successful calls in this module do not reset the text, so it can describe an earlier failure.
// Errors raised through raiseText are not recorded in it.
int pbLastError(lua_State* L) {
    const std::string& text = PbcState::of(L)->lastError();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int readProtobufFile(lua_State* L) {
    std::string name = checkFileName(L, 1);
    std::vector<unsigned char> data = engine::FileSearch::getInstance().getDataFromFile(name);
    lua_pushlstring(L, reinterpret_cast<const char*>(data.data()), data.size());
    return 1;
}

// The null pair ends the list for luaL_register.
const luaL_Reg kFunctions[] = {{"register", pbRegister},   {"register_file", pbRegisterFile},
                               {"encode", pbEncode},       {"decode", pbDecode},
                               {"extract", pbExtract},     {"default", pbDefault},
                               {"enum_id", pbEnumId},      {"check", pbCheck},
                               {"lasterror", pbLastError}, {"pack", pbPack},
                               {"unpack", pbUnpack},       {nullptr, nullptr}};

}  // namespace
}  // namespace luamods

extern "C" int luaopen_protobuf(lua_State* L) {
    luamods::PbcState::of(L);
    lua_newtable(L);
    luaL_register(L, nullptr, luamods::kFunctions);
    // Puts the module in the table behind package.loaded, so require("protobuf") finds it without
    // a loader.
    luaL_findtable(L, LUA_REGISTRYINDEX, "_LOADED", 1);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "protobuf");
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_GLOBALSINDEX, "protobuf");
    return 1;
}

extern "C" int register_pbc_module(lua_State* L) {
    lua_getfield(L, LUA_GLOBALSINDEX, "_G");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, luamods::readProtobufFile);
        lua_setfield(L, LUA_GLOBALSINDEX, "read_protobuf_file_c");
        // Called as a plain C++ function, so its module table stays on this stack and has to be
        // popped.
        luaopen_protobuf(L);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return 0;
}
