// The chunk-loading functions scripts reach (load, loadstring, loadfile, dofile and the
// package.path loader of require), compiling through the script engine so that bytecode,
// which LuaJIT does not verify, loads only from sealed content.
#include "engine/script/ScriptLoaders.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/script/ScriptEngine.h"

namespace engine {
namespace {

ScriptEngine& engineOf(lua_State* L) {
    return *static_cast<ScriptEngine*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// The whole of a file, or of standard input for a null path; false with Lua's own
// "cannot open ..." or "cannot read ..." text in `error`.
bool readWhole(const char* path, std::string& out, std::string& error) {
    FILE* file = path != nullptr ? std::fopen(path, "rb") : stdin;
    if (file == nullptr) {
        error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    char buffer[16384];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        out.append(buffer, got);
    }
    const int readError = std::ferror(file) != 0 ? errno : 0;
    if (path != nullptr) {
        std::fclose(file);
    } else {
        std::clearerr(stdin);
    }
    if (readError != 0) {
        error = std::string("cannot read ") + (path != nullptr ? path : "stdin") + ": " +
                std::strerror(readError);
        return false;
    }
    return true;
}

// Compiles a file (standard input for null) as loadfile does: the function, or the error
// text, on the stack; the Lua status.
int loadFile(ScriptEngine& scripts, lua_State* L, const char* path, const char* mode) {
    std::string bytes;
    std::string error;
    try {
        if (!readWhole(path, bytes, error)) {
            lua_pushlstring(L, error.data(), error.size());
            return LUA_ERRFILE;
        }
        const std::string chunkName = path != nullptr ? std::string("@") + path : "=stdin";
        return scripts.loadScriptChunk(L, bytes.data(), bytes.size(), chunkName.c_str(), mode);
    } catch (const std::exception&) {
        lua_pushliteral(L, "not enough memory");
        return LUA_ERRMEM;
    }
}

// nil and the error text below it, as load and loadfile answer a bad chunk.
int failed(lua_State* L) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// A loaded function gets the environment table at envIndex, if one was given.
int loaded(lua_State* L, int envIndex) {
    if (lua_istable(L, envIndex)) {
        lua_pushvalue(L, envIndex);
        lua_setfenv(L, -2);
    }
    return 1;
}

// What a reader function hands out until it returns nil or an empty string; false with
// the reader's error (or why its answer is no piece) on the stack.
bool collectPieces(lua_State* L, std::string& chunk) {
    for (;;) {
        lua_pushvalue(L, 1);
        if (lua_pcall(L, 0, 1, 0) != 0) {
            return false;
        }
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return true;
        }
        if (!lua_isstring(L, -1)) {
            lua_pop(L, 1);
            lua_pushliteral(L, "reader function must return a string");
            return false;
        }
        size_t size = 0;
        const char* piece = lua_tolstring(L, -1, &size);
        if (size == 0) {
            lua_pop(L, 1);
            return true;
        }
        chunk.append(piece, size);
        lua_pop(L, 1);
    }
}

// load(chunk [, chunkname [, mode [, env]]]) and loadstring, the same function in LuaJIT:
// chunk is a string or a reader function. Upvalue 2 names the function in refusals of
// chunks given no name.
int loadChunk(lua_State* L) {
    const char* name = luaL_optstring(L, 2, nullptr);
    const char* mode = luaL_optstring(L, 3, nullptr);
    const int type = lua_type(L, 1);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        luaL_checktype(L, 1, LUA_TFUNCTION);
    }
    lua_settop(L, 4);
    ScriptEngine& scripts = engineOf(L);
    int status = 0;
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        size_t size = 0;
        const char* text = lua_tolstring(L, 1, &size);
        status = name != nullptr ? scripts.loadScriptChunk(L, text, size, name, mode)
                                 : scripts.loadScriptChunk(L, text, size, text, mode,
                                                           lua_tostring(L, lua_upvalueindex(2)));
    } else {
        try {
            std::string chunk;
            if (!collectPieces(L, chunk)) {
                return failed(L);
            }
            status = scripts.loadScriptChunk(L, chunk.data(), chunk.size(),
                                             name != nullptr ? name : "=(load)", mode);
        } catch (const std::exception&) {
            lua_pushliteral(L, "not enough memory");
            status = LUA_ERRMEM;
        }
    }
    return status == 0 ? loaded(L, 4) : failed(L);
}

// loadfile([filename [, mode [, env]]])
int loadFileChunk(lua_State* L) {
    const char* path = luaL_optstring(L, 1, nullptr);
    const char* mode = luaL_optstring(L, 2, nullptr);
    lua_settop(L, 3);
    return loadFile(engineOf(L), L, path, mode) == 0 ? loaded(L, 3) : failed(L);
}

// dofile([filename]): runs the file and returns what it returns; a chunk that does not load
// raises its error.
int runFile(lua_State* L) {
    const char* path = luaL_optstring(L, 1, nullptr);
    lua_settop(L, 1);
    if (loadFile(engineOf(L), L, path, nullptr) != 0) {
        return lua_error(L);
    }
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

// require's loader for package.path: the file's function; the places it looked, as text,
// when there is none; an error when the file does not load. Upvalue 2 is LuaJIT's own
// package.searchpath.
int loadFromPath(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    if (!lua_isstring(L, -1)) {
        return luaL_error(L, "'package.path' must be a string");
    }
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, -3);
    lua_call(L, 2, 2);  // file name, or nil and the places looked at
    if (lua_isnil(L, -2)) {
        return 1;
    }
    const char* path = lua_tostring(L, -2);
    if (loadFile(engineOf(L), L, path, nullptr) != 0) {
        return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, path,
                          lua_tostring(L, -1));
    }
    return 1;
}

void setGlobal(lua_State* L, ScriptEngine& scripts, const char* name, lua_CFunction function,
               const char* label = nullptr) {
    lua_pushlightuserdata(L, &scripts);
    if (label != nullptr) {
        lua_pushstring(L, label);
    }
    lua_pushcclosure(L, function, label != nullptr ? 2 : 1);
    lua_setglobal(L, name);
}

}  // namespace

void installChunkLoaders(lua_State* L, ScriptEngine& scripts) {
    setGlobal(L, scripts, "load", loadChunk, "load");
    setGlobal(L, scripts, "loadstring", loadChunk, "loadstring");
    setGlobal(L, scripts, "loadfile", loadFileChunk);
    setGlobal(L, scripts, "dofile", runFile);
    lua_getglobal(L, "package");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "loaders");
        lua_getfield(L, -2, "searchpath");
        if (lua_istable(L, -2) && lua_isfunction(L, -1)) {
            lua_pushlightuserdata(L, &scripts);
            lua_insert(L, -2);
            lua_pushcclosure(L, loadFromPath, 2);
            lua_rawseti(L, -2, 2);  // LuaJIT's loaders: preload, package.path, cpath, all-in-one
        } else {
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

}  // namespace engine
