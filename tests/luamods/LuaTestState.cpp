// A Lua state with the modules entered as the launch enters them, for module tests.
#include "LuaTestState.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <stdlib.h>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

#include "engine/files/FileSearch.h"
#include "engine/script/ScriptEngine.h"
#include "luamods/luamods.h"

namespace zeltest {
namespace {

// Wraps the script engine's shared state for one test at a time. The constructor resets the
// engine, sets up file search, the modules, the globals and package.path; the destructor destroys
// the engine and deletes the temporary directory. Two of these objects must not be alive at once,
// because the second would reset the state the first still points to. run() compiles a chunk and
// hands it to call(), which installs this function as error handler so that the stack is recorded
// before it unwinds.
int traceback(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    lua_getfield(L, LUA_GLOBALSINDEX, "debug");
    lua_getfield(L, -1, "traceback");
    lua_pushstring(L, message != nullptr ? message : "(error object is not a string)");
    lua_pushinteger(L, 2);
    lua_call(L, 2, 1);
    return 1;
}

void setGlobal(lua_State* L, const char* name, const std::string& value) {
    lua_pushlstring(L, value.data(), value.size());
    lua_setfield(L, LUA_GLOBALSINDEX, name);
}

}  // namespace

std::string sourceDir() {
    return ZEL_LUAMODS_TEST_SOURCE_DIR;
}
std::string binaryDir() {
    return ZEL_LUAMODS_TEST_BINARY_DIR;
}

// The script engine's own state, fresh for every test, as scripts get it at launch.
LuaTestState::LuaTestState()
    : state((engine::ScriptEngine::getInstance().reset(),
             engine::ScriptEngine::getInstance().getLuaState())) {
    std::string pattern = (std::filesystem::temp_directory_path() / "luamods-XXXXXX").string();
    // mkdtemp() replaces the X characters in place, so afterwards pattern holds the path of the
    // directory it created.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("no temporary directory");
    tmp = pattern;
    auto& files = engine::FileSearch::getInstance();
    files.reset();
    files.addSearchPath(binaryDir());

    // As the launch does: preload (step 5), then the protocol-buffer module (step 6.11).
    luamods_preload(state);
    register_pbc_module(state);
    setGlobal(state, "TEST_SOURCE_DIR", sourceDir());
    setGlobal(state, "TEST_BINARY_DIR", binaryDir());
    setGlobal(state, "TEST_TMP", tmp);
    lua_getfield(state, LUA_GLOBALSINDEX, "package");
    // testlib (the shared assertions) lives with the other test helpers.
    setGlobal(state, "TEST_PATH",
              sourceDir() + "/?.lua;" + std::string(ZEL_TEST_SUPPORT_DIR) + "/?.lua");
    lua_getfield(state, LUA_GLOBALSINDEX, "TEST_PATH");
    // Replaces the default module path instead of extending it, so require finds Lua files only in
    // the two test directories.
    lua_setfield(state, -2, "path");
    lua_pop(state, 1);
}

LuaTestState::~LuaTestState() {
    engine::ScriptEngine::destroyInstance();
    std::error_code ignored;
    std::filesystem::remove_all(tmp, ignored);
}

std::string LuaTestState::call(int results) {
    // The handler has to sit below the function. With the function at index 1, base is 1: the
    // handler goes in at 1, the function moves to 2, and lua_remove() takes the handler out again
    // on success and failure alike.
    int base = lua_gettop(state);
    lua_pushcfunction(state, traceback);
    lua_insert(state, base);
    int status = lua_pcall(state, 0, results, base);
    lua_remove(state, base);
    if (status == 0)
        return std::string();
    std::string error = lua_tostring(state, -1) != nullptr ? lua_tostring(state, -1) : "?";
    lua_pop(state, 1);
    return error;
}

std::string LuaTestState::run(const std::string& code) {
    // The leading = makes Lua use the rest as the chunk name unchanged, so messages start with
    // chunk:1: and not with the source text.
    if (luaL_loadbuffer(state, code.data(), code.size(), "=chunk") != 0) {
        std::string error = lua_tostring(state, -1);
        lua_pop(state, 1);
        return error;
    }
    return call(0);
}

}  // namespace zeltest
