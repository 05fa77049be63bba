// The script reference names exactly what a launch gives the scripts.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "LaunchModules.h"
#include "engine/script/ScriptEngine.h"

using zelframe::registerEngineModules;
using zelframe::registerExtensionModules;
using zelframe::registerNativeModules;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Methods and functions are both written with ':' or '.' in the reference; compare them as one.
std::string normalized(std::string name) {
    for (char& c : name) {
        if (c == ':') {
            c = '.';
        }
    }
    return name;
}

// Every name the launch registers, from the walker script run in a launched state.
std::set<std::string> registeredNames(const std::string& walker) {
    engine::ScriptEngine& scripts = engine::ScriptEngine::getInstance();
    scripts.reset();
    lua_State* L = scripts.getLuaState();
    // What a bare state has, before the launch adds its own.
    if (luaL_dostring(L,
                      "before_launch, before_preload = {}, {}\n"
                      "for k in pairs(_G) do before_launch[k] = true end\n"
                      "for k in pairs(package.preload) do before_preload[k] = true end\n") != 0) {
        ADD_FAILURE() << lua_tostring(L, -1);
    }
    registerEngineModules(L);
    registerExtensionModules(L);
    registerNativeModules(L);
    lua_pushinteger(L, 0);
    lua_setglobal(L, "_DEBUG_MODE");  // step 7 of the launch

    std::set<std::string> names;
    if (luaL_loadstring(L, walker.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        ADD_FAILURE() << "walker: " << lua_tostring(L, -1);
        lua_settop(L, 0);
        return names;
    }
    std::istringstream lines(lua_tostring(L, -1));
    lua_settop(L, 0);
    for (std::string line; std::getline(lines, line);) {
        names.insert(normalized(line));
    }
    scripts.reset();
    return names;
}

// The names the reference documents: every backticked name in the first cell of a table row,
// up to its argument list (in parentheses or a table).
std::set<std::string> documentedNames(const std::string& text) {
    std::set<std::string> names;
    std::istringstream lines(text);
    const std::regex backticked("`([^`]+)`");
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| `", 0) != 0) {
            continue;
        }
        const std::string cell = line.substr(1, line.find('|', 1) - 1);
        for (std::sregex_iterator it(cell.begin(), cell.end(), backticked), end; it != end; ++it) {
            std::string name = (*it)[1].str();
            name = name.substr(0, name.find_first_of("({ "));
            names.insert(normalized(name));
        }
    }
    return names;
}

std::string listed(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += "\n  " + name;
    }
    return text;
}

}  // namespace

// Every function, constant, class and module a launch registers has an entry in
// docs/lua-api.md, and every entry there names something the launch registers.
TEST(LuaApiReference, NamesExactlyWhatTheLaunchRegisters) {
    const std::string source = std::getenv("ZEL_SOURCE_DIR");
    const std::set<std::string> registered =
        registeredNames(readFile(source + "/tests/app/api_names.lua"));
    ASSERT_GT(registered.size(), 100u) << listed(registered);
    const std::string reference = readFile(source + "/docs/lua-api.md");
    ASSERT_FALSE(reference.empty()) << "no docs/lua-api.md";
    const std::set<std::string> documented = documentedNames(reference);

    std::set<std::string> missing;
    for (const std::string& name : registered) {
        if (documented.count(name) == 0) {
            missing.insert(name);
        }
    }
    std::set<std::string> extra;
    for (const std::string& name : documented) {
        if (registered.count(name) == 0) {
            extra.insert(name);
        }
    }
    EXPECT_TRUE(missing.empty()) << missing.size()
                                 << " registered name(s) missing from docs/lua-api.md (add a "
                                    "table row whose first cell is the name in backticks):"
                                 << listed(missing);
    EXPECT_TRUE(extra.empty()) << extra.size()
                               << " name(s) in docs/lua-api.md that the launch does not register:"
                               << listed(extra);
}
