/*
 * Exposes file reading, zip entry reading and unpacking to Lua as functions of one class table.
 * Each function first checks its arguments, with the class table at index 1 and the real arguments
 * from index 2, and raises a Lua error on a mismatch. After that, a read that finds nothing gives
 * nil and a failed unpacking gives false. The registration function at the end must run on a state
 * before its scripts can use the table.
 */
#include "crypto/HelperFuncLua.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "crypto/HelperFunc.h"
#include "crypto/PathArg.h"
#include "engine/files/FileSearch.h"
#include "engine/lua/ArgCheck.h"

namespace {

using engine::lua::isClass;
using engine::lua::isEnd;
using engine::lua::isOptionalBool;
using engine::lua::isText;

constexpr const char* kType = "HelperFunc";

// tolua_error raises a Lua error and does not come back, so the return value only completes the
// signature. Callers use it before they create any C++ object that needs its destructor run.
int raise(lua_State* L, const char* message, tolua_Error* err) {
    tolua_error(L, message, err);
    return 0;
}

int getFileData(lua_State* L) {
    tolua_Error err;
    if (!isClass(L, 1, kType, &err) || !isText(L, 2, &err) || !isEnd(L, 3, &err)) {
        return raise(L, "#ferror in function 'getFileData'.", &err);
    }
    const engine::FileSearch& files = engine::FileSearch::getInstance();
    const std::string path = files.fullPathForFilename(lua_tostring(L, 2));
    // Tested separately so that a missing file gives nil, while an existing empty file gives an
    // empty string.
    if (path.empty() || !files.isFileExist(path)) {
        lua_pushnil(L);
        return 1;
    }
    const std::vector<unsigned char> bytes = files.getDataFromFile(path);
    lua_pushlstring(L, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return 1;
}

int getFileDataFromZip(lua_State* L) {
    tolua_Error err;
    if (!isClass(L, 1, kType, &err) || !isText(L, 2, &err) || !isText(L, 3, &err) ||
        !isOptionalBool(L, 4, &err) || !isEnd(L, 5, &err)) {
        return raise(L, "#ferror in function 'getFileDataFromZip'.", &err);
    }
    long size = 0;
    const char* archive = crypto::pathArg(L, 2, "getFileDataFromZip");
    const char* entry = crypto::pathArg(L, 3, "getFileDataFromZip");
    // An absent fourth argument reads as false, so by default unsigned archives are accepted too.
    unsigned char* bytes =
        HelperFunc::getFileDataFromZip(archive, entry, &size, lua_toboolean(L, 4) != 0);
    if (bytes == nullptr) {
        lua_pushnil(L);
    } else {
        lua_pushlstring(L, reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
    }
    // Lua has made its own copy of the bytes by now, and the buffer came from malloc. Freeing null
    // is harmless.
    std::free(bytes);
    return 1;
}

int uncompressDir(lua_State* L) {
    tolua_Error err;
    if (!isClass(L, 1, kType, &err) || !isText(L, 2, &err) || !isText(L, 3, &err) ||
        !isEnd(L, 4, &err)) {
        return raise(L, "#ferror in function 'uncompressDir'.", &err);
    }
    const char* archive = crypto::pathArg(L, 2, "uncompressDir");
    const char* target = crypto::pathArg(L, 3, "uncompressDir");
    lua_pushboolean(L, HelperFunc::uncompressDir(archive, target) ? 1 : 0);
    return 1;
}

}  // namespace

int luaopen_HelperFunc_luabinding(lua_State* L) {
    tolua_open(L);
    tolua_usertype(L, kType);
    tolua_module(L, nullptr, 0);
    // A null name selects the global table, and the class module is nested inside it. Each begin
    // needs its matching end, or the Lua stack is left unbalanced.
    tolua_beginmodule(L, nullptr);
    tolua_cclass(L, kType, kType, "", nullptr);
    tolua_beginmodule(L, kType);
    tolua_function(L, "getFileData", getFileData);
    tolua_function(L, "getFileDataFromZip", getFileDataFromZip);
    tolua_function(L, "uncompressDir", uncompressDir);
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
