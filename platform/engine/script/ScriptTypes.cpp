// The two type registries: which script type an engine object is pushed with.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

#include "engine/core/RefCounted.h"
#include "engine/script/ScriptEngine.h"

namespace engine {
namespace {

// How many ancestors tolua++ records for a script type: deeper means more specific.
int inheritanceDepth(lua_State* L, const std::string& type) {
    // Ends as -1 when the type has no metatable or the tolua_super table is absent, and as 0 when
    // tolua_super holds nothing for the type.
    int depth = -1;
    lua_getfield(L, LUA_REGISTRYINDEX, "tolua_super");
    luaL_getmetatable(L, type.c_str());
    if (lua_istable(L, -2) && lua_istable(L, -1)) {
        // The raw get replaces the metatable, used as the key, with its ancestor table, so two
        // values stay on the stack and the final pop of two fits both paths.
        lua_rawget(L, -2);
        depth = 0;
        if (lua_istable(L, -1)) {
            lua_pushnil(L);
            while (lua_next(L, -2) != 0) {
                // Drops the value but leaves the key, which lua_next needs to find the following
                // entry.
                lua_pop(L, 1);
                ++depth;
            }
        }
    }
    lua_pop(L, 2);
    return depth;
}

}  // namespace

void ScriptEngine::registerScriptType(const std::string& runtimeName, const std::string& shortName,
                                      const std::string& scriptType, InstanceCheck isInstance) {
    runtimeTypes[runtimeName] = {scriptType, isInstance};
    shortNames[shortName] = scriptType;
    // A new class may be a closer match for names already resolved, so all cached answers are
    // dropped.
    resolved.clear();
}

std::string ScriptEngine::scriptTypeForRuntimeName(const std::string& runtimeName) const {
    auto found = runtimeTypes.find(runtimeName);
    return found != runtimeTypes.end() ? found->second.scriptType : std::string();
}

std::string ScriptEngine::scriptTypeForShortName(const std::string& shortName) const {
    auto found = shortNames.find(shortName);
    return found != shortNames.end() ? found->second : std::string();
}

std::string ScriptEngine::resolveScriptType(lua_State* L, const RefCounted* object) {
    // Dereferencing makes typeid give the dynamic class, not RefCounted; `object` must not be
    // null.
    const std::string runtimeName = typeid(*object).name();
    auto exact = runtimeTypes.find(runtimeName);
    if (exact != runtimeTypes.end()) {
        return exact->second.scriptType;
    }
    auto cached = resolved.find(runtimeName);
    if (cached != resolved.end()) {
        return cached->second;
    }
    // An unregistered subclass: the deepest registered class it derives from.
    std::string best;
    int bestDepth = -1;
    for (const auto& entry : runtimeTypes) {
        const RegisteredType& type = entry.second;
        if (type.isInstance == nullptr || !type.isInstance(object)) {
            continue;
        }
        int depth = inheritanceDepth(L, type.scriptType);
        // With matches at depths 1 and 3, the one at 3 wins. On a tie the first one met stays, and
        // a type of depth -1 is never chosen.
        if (depth > bestDepth) {
            best = type.scriptType;
            bestDepth = depth;
        }
    }
    // An empty result is cached too, so an object matching nothing is not searched for again until
    // the next registration.
    resolved[runtimeName] = best;
    return best;
}

}  // namespace engine
