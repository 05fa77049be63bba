// Script binding of the liquid particle node (LiquidParticle in the NetEngine binding).
#include "liquidfun/lua/lua_LiquidParticle.h"

#include <tolua++.h>
#include <lua.hpp>

#include "engine/lua/ClassBinding.h"
#include "engine/script/ScriptEngine.h"
#include "liquidfun/LiquidParticle.h"

namespace zelframe::netbinding {
namespace {

using engine::lua::ArgCheck;
using engine::lua::guarded;
using engine::lua::objectAt;
using engine::lua::toInt;
using zelframe::LiquidParticle;

// The engine's script type of scene-graph nodes; the first value create() returns.
constexpr const char* kEngineNodeType = "engine.Node";

// The node a method runs on once `check` (self and the arguments) passed; otherwise raises
// the argument error, or the invalid 'self' error for a destroyed node (neither returns).
LiquidParticle* method(lua_State* L, ArgCheck& check) {
    if (!check.done()) {
        check.raise();
        return nullptr;
    }
    LiquidParticle* node = objectAt<LiquidParticle>(L, 1);
    if (node == nullptr) {
        engine::lua::invalidSelf(L);
    }
    return node;
}

int create(lua_State* L) {
    ArgCheck check(L);
    if (!check.classTable(kLiquidParticle).done()) {
        return check.raise();
    }
    return guarded(L, [&] {
        LiquidParticle* node = LiquidParticle::create();
        if (node == nullptr) {
            lua_pushnil(L);
            lua_pushnil(L);
            return 2;
        }
        auto* object = static_cast<engine::RefCounted*>(node);
        engine::ScriptEngine& scripts = engine::ScriptEngine::getInstance();
        // The reference create() takes beyond the autoreleased one is the script's to release.
        scripts.adoptForScript(object);
        scripts.pushObject(L, object, kEngineNodeType);
        scripts.pushObjectAs(L, object, kLiquidParticle);
        return 2;
    });
}

int createFaucet(lua_State* L) {
    ArgCheck check(L);
    check.instance(kLiquidParticle).number().number().number().number().number();
    LiquidParticle* node = method(L, check);
    return guarded(L, [&] {
        node->createFaucet(toInt(L, 2), toInt(L, 3), toInt(L, 4), toInt(L, 5), toInt(L, 6));
        return 0;
    });
}

int setStepLockForIndex(lua_State* L) {
    ArgCheck check(L);
    LiquidParticle* node = method(L, check.instance(kLiquidParticle).number().boolean());
    node->setStepLockForIndex(toInt(L, 2), lua_toboolean(L, 3) != 0);
    return 0;
}

int getParticleCntsByIndex(lua_State* L) {
    ArgCheck check(L);
    LiquidParticle* node = method(L, check.instance(kLiquidParticle).number());
    return guarded(L, [&] {
        tolua_pushnumber(L, node->getParticleCntsByIndex(toInt(L, 2)));
        return 1;
    });
}

int setOutlineVisible(lua_State* L) {
    ArgCheck check(L);
    LiquidParticle* node = method(L, check.instance(kLiquidParticle).boolean());
    if (node != nullptr) {  // method() raised otherwise
        node->setOutlineVisible(lua_toboolean(L, 2) != 0);
    }
    return 0;
}

int isOutlineVisible(lua_State* L) {
    ArgCheck check(L);
    LiquidParticle* node = method(L, check.instance(kLiquidParticle));
    lua_pushboolean(L, node != nullptr && node->isOutlineVisible() ? 1 : 0);
    return 1;
}

// Lets the native base-type name stand for the engine's node type, so that a LiquidParticle
// is an engine.Node to tolua++ (argument checks of addChild and the like, its methods, and
// the cache that maps an object to its one userdata).
// Must run before the class is registered: tolua++ copies the bases' ancestry then.
void inheritEngineType(lua_State* L, const char* nativeName, const char* scriptType) {
    luaL_getmetatable(L, scriptType);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return;  // the engine's bindings are not open in this state
    }
    const int base = lua_gettop(L);
    luaL_getmetatable(L, nativeName);
    const int native = lua_gettop(L);
    lua_pushvalue(L, base);
    lua_setmetatable(L, native);
    // One cache of userdata for both names: create() pushes the node under each and must
    // return the same value twice.
    lua_pushstring(L, "tolua_ubox");
    lua_rawget(L, base);
    if (lua_istable(L, -1)) {
        lua_pushstring(L, "tolua_ubox");
        lua_insert(L, -2);
        lua_rawset(L, native);
    } else {
        lua_pop(L, 1);
    }

    lua_pushstring(L, "tolua_super");
    lua_rawget(L, LUA_REGISTRYINDEX);
    const int super = lua_gettop(L);
    lua_pushvalue(L, native);
    lua_rawget(L, super);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, native);
        lua_pushvalue(L, -2);
        lua_rawset(L, super);
    }
    const int ancestry = lua_gettop(L);
    lua_pushstring(L, scriptType);
    lua_pushboolean(L, 1);
    lua_rawset(L, ancestry);
    lua_pushvalue(L, base);
    lua_rawget(L, super);
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, ancestry);
        }
    }
    lua_settop(L, base - 1);
}

}  // namespace

void registerLiquidParticle(lua_State* L) {
    inheritEngineType(L, kNodeBase, kEngineNodeType);
    tolua_cclass(L, kLiquidParticle, kLiquidParticle, kNodeBase, nullptr);
    tolua_beginmodule(L, kLiquidParticle);
    engine::lua::setFunctions(L, {{"create", create},
                                  {"createFaucet", createFaucet},
                                  {"setStepLockForIndex", setStepLockForIndex},
                                  {"getParticleCntsByIndex", getParticleCntsByIndex},
                                  {"setOutlineVisible", setOutlineVisible},
                                  {"isOutlineVisible", isOutlineVisible}});
    tolua_endmodule(L);
}

}  // namespace zelframe::netbinding
