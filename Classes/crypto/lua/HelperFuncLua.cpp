// The script table HelperFunc: file data, zip entries and unpacking for the scripts.
#include "crypto/lua/HelperFuncLua.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "crypto/HelperFunc.h"
#include "crypto/lua/ScriptValues.h"
#include "engine/files/FileSearch.h"
#include "engine/lua/ClassBinding.h"

using zelframe::HelperFunc;
namespace crypto = zelframe::crypto;

namespace {

using namespace engine::lua;

// Gives scripts whole files, single zip entries and archive unpacking through one class table.
// Each function checks its arguments first and leaves through argumentError on a mismatch;
// otherwise it pushes exactly one value. The name below serves both as the table's name and as the
// type that stack slot 1 must have.
constexpr const char* kType = "HelperFunc";

int getFileData(lua_State* L) {
    tolua_Error err;
    if (!isClass(L, 1, kType, &err) || !isText(L, 2, &err) || !isEnd(L, 3, &err)) {
        return argumentError(L, &err);
    }
    const engine::FileSearch& files = engine::FileSearch::getInstance();
    const std::string path = files.fullPathForFilename(lua_tostring(L, 2));
    // A name that cannot be resolved gives nil, not an empty string.
    if (path.empty() || !files.isFileExist(path)) {
        lua_pushnil(L);
        return 1;
    }
    const std::vector<unsigned char> bytes = files.getDataFromFile(path);
    // The explicit length keeps zero bytes inside the data, where a plain C string would end
    // early.
    lua_pushlstring(L, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return 1;
}

int getFileDataFromZip(lua_State* L) {
    tolua_Error err;
    if (!isClass(L, 1, kType, &err) || !isText(L, 2, &err) || !isText(L, 3, &err) ||
        !isOptionalBool(L, 4, &err) || !isEnd(L, 5, &err)) {
        return argumentError(L, &err);
    }
    long size = 0;
    // pathArg can raise an error, which leaves this function at once, so both paths are taken
    // before the buffer exists and needs freeing.
    const char* archive = crypto::pathArg(L, 2, functionName(L));
    const char* entry = crypto::pathArg(L, 3, functionName(L));
    unsigned char* bytes =
        HelperFunc::getFileDataFromZip(archive, entry, &size, lua_toboolean(L, 4) != 0);
    if (bytes == nullptr) {
        lua_pushnil(L);
    } else {
        lua_pushlstring(L, reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
    }
    // Lua has its own copy by now, and free() accepts the null of a failed read.
    std::free(bytes);
    return 1;
}

int uncompressDir(lua_State* L) {
    tolua_Error err;
    if (!isClass(L, 1, kType, &err) || !isText(L, 2, &err) || !isText(L, 3, &err) ||
        !isEnd(L, 4, &err)) {
        return argumentError(L, &err);
    }
    const char* archive = crypto::pathArg(L, 2, functionName(L));
    const char* target = crypto::pathArg(L, 3, functionName(L));
    lua_pushboolean(L, HelperFunc::uncompressDir(archive, target) ? 1 : 0);
    return 1;
}

}  // namespace

int luaopen_HelperFunc_luabinding(lua_State* L) {
    openClassTable(L, kType,
                   {{"getFileData", getFileData},
                    {"getFileDataFromZip", getFileDataFromZip},
                    {"uncompressDir", uncompressDir}});
    return 1;
}
