// Script binding of the liquid particle node (LiquidParticle in the NetEngine binding).
#include <tolua++.h>
#include <lua.hpp>

#include "liquidfun/LiquidParticle.h"
#include "lua_bindings/ToluaArgs.h"
#include "lua_bindings/lua_NetEngineParts.h"
#include "engine/script/ScriptEngine.h"

namespace netbinding {
namespace {

using namespace toluaargs;
using zelframe::LiquidParticle;

// The engine's script type of scene-graph nodes; the first value create() returns.
constexpr const char* kEngineNodeType = "engine.Node";

// The instance at argument 1 (checked as a LiquidParticle), or null after raising `invalid`.
LiquidParticle* self(lua_State* L, const char* invalid) {
    // The userdata holds the RefCounted* (the engine's convention for its objects).
    auto* object = static_cast<engine::RefCounted*>(tolua_tousertype(L, 1, nullptr));
    auto* node = dynamic_cast<LiquidParticle*>(object);
    if (node == nullptr) {
        tolua_error(L, invalid, nullptr);
    }
    return node;
}

bool isSelf(lua_State* L, tolua_Error* err) {
    return isInstance(L, 1, kLiquidParticle, err);
}

int create(lua_State* L) {
    tolua_Error err;
    if (!isClass(L, 1, kLiquidParticle, &err) || !isEnd(L, 2, &err)) {
        tolua_error(L, "#ferror in function 'create'.", &err);
        return 0;
    }
    return guarded(L, [&] {
        LiquidParticle* node = LiquidParticle::create();
        if (node == nullptr) {
            lua_pushnil(L);
            lua_pushnil(L);
            return 2;
        }
        auto* object = static_cast<engine::RefCounted*>(node);
        engine::ScriptEngine::getInstance().pushObject(L, object, kEngineNodeType);
        tolua_pushusertype(L, object, kLiquidParticle);
        return 2;
    });
}

int createFaucet(lua_State* L) {
    tolua_Error err;
    if (!isSelf(L, &err) || !isNumber(L, 2, &err) || !isNumber(L, 3, &err) ||
        !isNumber(L, 4, &err) || !isNumber(L, 5, &err) || !isNumber(L, 6, &err) ||
        !isEnd(L, 7, &err)) {
        tolua_error(L, "#ferror in function 'createFaucet'.", &err);
        return 0;
    }
    LiquidParticle* node = self(L, "invalid 'self' in function 'createFaucet'");
    if (node == nullptr) {
        return 0;
    }
    return guarded(L, [&] {
        node->createFaucet(toInt(L, 2), toInt(L, 3), toInt(L, 4), toInt(L, 5), toInt(L, 6));
        return 0;
    });
}

int setStepLockForIndex(lua_State* L) {
    tolua_Error err;
    if (!isSelf(L, &err) || !isNumber(L, 2, &err) || !isBool(L, 3, &err) || !isEnd(L, 4, &err)) {
        tolua_error(L, "#ferror in function 'setStepLockForIndex'.", &err);
        return 0;
    }
    LiquidParticle* node = self(L, "invalid 'self' in function 'setStepLockForIndex'");
    if (node == nullptr) {
        return 0;
    }
    node->setStepLockForIndex(toInt(L, 2), lua_toboolean(L, 3) != 0);
    return 0;
}

int getParticleCntsByIndex(lua_State* L) {
    tolua_Error err;
    if (!isSelf(L, &err) || !isNumber(L, 2, &err) || !isEnd(L, 3, &err)) {
        tolua_error(L, "#ferror in function 'getParticleCntsByIndex'.", &err);
        return 0;
    }
    LiquidParticle* node = self(L, "invalid 'self' in function 'getParticleCntsByIndex'");
    if (node == nullptr) {
        return 0;
    }
    return guarded(L, [&] {
        tolua_pushnumber(L, node->getParticleCntsByIndex(toInt(L, 2)));
        return 1;
    });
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
    tolua_function(L, "create", create);
    tolua_function(L, "createFaucet", createFaucet);
    tolua_function(L, "setStepLockForIndex", setStepLockForIndex);
    tolua_function(L, "getParticleCntsByIndex", getParticleCntsByIndex);
    tolua_endmodule(L);
}

}  // namespace netbinding
