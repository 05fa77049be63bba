// Engine objects in Lua: their userdata, the references the scripts hold, and what is undone
// when an object or the state goes.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

#include <algorithm>

#include "engine/core/RefCounted.h"
#include "engine/script/ScriptEngine.h"

namespace engine {
namespace {

bool hasMetatable(lua_State* L, const std::string& type) {
    luaL_getmetatable(L, type.c_str());
    bool found = lua_istable(L, -1);
    lua_pop(L, 1);
    return found;
}

// Sets registry table `name`[object] to nil.
void clearRegistryEntry(lua_State* L, const char* name, void* object) {
    lua_getfield(L, LUA_REGISTRYINDEX, name);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, object);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

}  // namespace

bool ScriptEngine::ownsThread(lua_State* L) const {
    if (L == nullptr || state == nullptr) {
        return false;
    }
    lua_getfield(L, LUA_REGISTRYINDEX, kOwnerKey);
    const bool owned = lua_touserdata(L, -1) == this;
    lua_pop(L, 1);
    return owned;
}

void ScriptEngine::trackPushed(RefCounted* object, const std::string& type) {
    std::vector<std::string>& types = pushed[object];
    if (std::find(types.begin(), types.end(), type) == types.end()) {
        types.push_back(type);
    }
}

void ScriptEngine::pushObject(lua_State* L, RefCounted* object, const char* fallbackType) {
    // Userdata in a state this engine does not own could never be emptied.
    if (object == nullptr || !ownsThread(L)) {
        lua_pushnil(L);
        return;
    }
    std::string type = resolveScriptType(L, object);
    if (type.empty() || !hasMetatable(L, type)) {
        type = fallbackType != nullptr ? fallbackType : "";
        if (type.empty() || !hasMetatable(L, type)) {
            lua_pushnil(L);  // tolua++ would push nothing for an unknown type
            return;
        }
    }
    tolua_pushusertype(L, object, type.c_str());
    trackPushed(object, type);
}

void ScriptEngine::pushObjectAs(lua_State* L, RefCounted* object, const char* scriptType) {
    if (object == nullptr || scriptType == nullptr || !ownsThread(L) ||
        !hasMetatable(L, scriptType)) {
        lua_pushnil(L);
        return;
    }
    tolua_pushusertype(L, object, scriptType);
    trackPushed(object, scriptType);
}

bool ScriptEngine::isPushedObject(const void* pointer) const {
    return pushed.count(static_cast<RefCounted*>(const_cast<void*>(pointer))) != 0;
}

bool ScriptEngine::isInstanceOfScriptType(const RefCounted* object,
                                          const std::string& scriptType) const {
    for (const auto& entry : runtimeTypes) {
        if (entry.second.scriptType == scriptType && entry.second.isInstance != nullptr) {
            return entry.second.isInstance(object);
        }
    }
    return false;
}

bool ScriptEngine::retainForScript(RefCounted* object) {
    unsigned& count = scriptRetains[object];
    if (count >= kMaxScriptRetains) {
        return false;
    }
    object->retain();
    ++count;
    return true;
}

bool ScriptEngine::releaseForScript(RefCounted* object) {
    auto found = scriptRetains.find(object);
    if (found == scriptRetains.end() || found->second == 0) {
        return false;
    }
    if (--found->second == 0) {
        scriptRetains.erase(found);  // before the release, which may destroy the object
    }
    object->release();
    return true;
}

void ScriptEngine::adoptForScript(RefCounted* object) {
    if (object != nullptr) {
        ++scriptRetains[object];
    }
}

unsigned ScriptEngine::scriptRetainsOf(const RefCounted* object) const {
    auto found = scriptRetains.find(const_cast<RefCounted*>(object));
    return found != scriptRetains.end() ? found->second : 0;
}

void ScriptEngine::keepAliveFor(RefCounted* holder, RefCounted* held) {
    if (holder == nullptr) {
        return;
    }
    if (held != nullptr) {
        held->retain();
    }
    RefCounted* old = nullptr;
    auto found = keptAlive.find(holder);
    if (found != keptAlive.end()) {
        old = found->second;
        keptAlive.erase(found);
    }
    if (held != nullptr) {
        keptAlive[holder] = held;
    }
    if (old != nullptr) {
        old->release();  // last: it may destroy objects and come back here
    }
}

// Empties the object's userdata of `type` so that a script holding it gets null, not freed
// memory, and drops tolua++'s entries for the address (its pointer-to-userdata cache and its
// collection table) so that a new object born there is not taken for this one.
void ScriptEngine::emptyUserdata(lua_State* L, RefCounted* object, const std::string& type) {
    // Objects die inside calls of any depth, on this thread or while a coroutine runs.
    if (!lua_checkstack(L, 6)) {
        return;
    }
    luaL_getmetatable(L, type.c_str());
    lua_pushstring(L, "tolua_ubox");
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_getfield(L, LUA_REGISTRYINDEX, "tolua_ubox");
    }
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, object);
        lua_rawget(L, -2);
        if (lua_type(L, -1) == LUA_TUSERDATA) {
            auto** box = static_cast<void**>(lua_touserdata(L, -1));
            if (*box == object) {
                *box = nullptr;
            }
        }
        lua_pop(L, 1);
        lua_pushlightuserdata(L, object);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 2);
    clearRegistryEntry(L, "tolua_gc", object);
}

void ScriptEngine::forgetObject(RefCounted* object) {
    // Only native code releasing what it never held gets here with script references left.
    scriptRetains.erase(object);
    RefCounted* held = nullptr;
    auto link = keptAlive.find(object);
    if (link != keptAlive.end()) {
        held = link->second;
        keptAlive.erase(link);
    }
    auto found = pushed.find(object);
    if (found != pushed.end()) {
        const std::vector<std::string> types = std::move(found->second);
        pushed.erase(found);
        if (state != nullptr) {
            for (const std::string& type : types) {
                emptyUserdata(state, object, type);
            }
        }
    }
    if (held != nullptr) {
        held->release();  // last: it may destroy objects and come back here
    }
}

void ScriptEngine::giveBackReferences() {
    // Releases destroy objects, whose destructors may release more and come back through
    // forgetObject: work on the tables taken out, until nothing is left in them.
    while (!scriptRetains.empty() || !keptAlive.empty()) {
        std::unordered_map<RefCounted*, unsigned> retains;
        retains.swap(scriptRetains);
        std::unordered_map<RefCounted*, RefCounted*> links;
        links.swap(keptAlive);
        // Every object in either table is alive until its own references below are dropped.
        for (const auto& entry : links) {
            entry.second->release();
        }
        for (const auto& [object, count] : retains) {
            for (unsigned i = 0; i < count; ++i) {
                object->release();
            }
        }
    }
}

}  // namespace engine
