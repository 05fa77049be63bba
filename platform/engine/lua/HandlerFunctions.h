#pragma once

// The self lookup, the methods of no argument and the script-handler functions that
// tolua++-style classes with per-type Lua handlers share: registerScriptHandler,
// unregisterScriptHandler, getScriptHandler. Each is registered through setFunctions
// (ClassBinding.h), which gives it the name its error texts carry.

#include <tolua++.h>
#include <lua.hpp>

#include <type_traits>

#include "engine/core/RefCounted.h"
#include "engine/lua/ClassBinding.h"
#include "engine/script/ScriptEngine.h"

namespace engine::lua::handlers {

// Traits name the class: `Object` (reference counted), `Handler` (its handler type enum) and
// `kTypeName` (its script type name).

/// The instance at argument 1, or null after raising the running function's invalid 'self'
/// error (invalidSelf).
template <typename Traits>
typename Traits::Object* self(lua_State* L) {
    // The userdata holds the RefCounted* (the engine's convention for its objects).
    auto* object = static_cast<engine::RefCounted*>(tolua_tousertype(L, 1, nullptr));
    auto* self = static_cast<typename Traits::Object*>(object);
    if (self == nullptr) {
        invalidSelf(L);
    }
    return self;
}

/// The instance once `checked` (the argument checks, which filled `err` when they failed)
/// holds; otherwise the running function's argument error is raised. Null after an error.
template <typename Traits>
typename Traits::Object* checkedSelf(lua_State* L, bool checked, tolua_Error* err) {
    if (!checked) {
        argumentError(L, err);
        return nullptr;
    }
    return self<Traits>(L);
}

/// The instance of self:<function>() (no argument allowed); null after an error.
template <typename Traits>
typename Traits::Object* selfOfBareCall(lua_State* L) {
    tolua_Error err;
    return checkedSelf<Traits>(L, isInstance(L, 1, Traits::kTypeName, &err) && isEnd(L, 2, &err),
                               &err);
}

/// self:<function>() for a method of no argument that returns nothing.
template <typename Traits, auto Method>
int command(lua_State* L) {
    if (auto* object = selfOfBareCall<Traits>(L)) {
        (object->*Method)();
    }
    return 0;
}

/// self:<function>() -> the boolean a method of no argument returns.
template <typename Traits, auto Method>
int flag(lua_State* L) {
    auto* object = selfOfBareCall<Traits>(L);
    if (object == nullptr) {
        return 0;
    }
    tolua_pushboolean(L, (object->*Method)());
    return 1;
}

/// The handler type at `index`.
template <typename Traits>
typename Traits::Handler handlerType(lua_State* L, int index) {
    // Scripts pass any number: only an enumeration of int's range holds every int.
    static_assert(std::is_same_v<std::underlying_type_t<typename Traits::Handler>, int>,
                  "a handler type must hold any int");
    return static_cast<typename Traits::Handler>(toInt(L, index));
}

/// self:registerScriptHandler(function, type)
template <typename Traits>
int registerScriptHandler(lua_State* L) {
    tolua_Error err;
    auto* object =
        checkedSelf<Traits>(L,
                            isInstance(L, 1, Traits::kTypeName, &err) && isFunction(L, 2, &err) &&
                                isNumber(L, 3, &err) && isEnd(L, 4, &err),
                            &err);
    if (object == nullptr) {
        return 0;
    }
    const int handler = engine::ScriptEngine::getInstance().toHandler(L, 2);
    object->registerScriptHandler(handler, handlerType<Traits>(L, 3));
    return 0;
}

/// The instance of self:<function>(type), the checks unregisterScriptHandler and
/// getScriptHandler share; null after an error.
template <typename Traits>
typename Traits::Object* selfOfTypeCall(lua_State* L) {
    tolua_Error err;
    return checkedSelf<Traits>(
        L, isInstance(L, 1, Traits::kTypeName, &err) && isNumber(L, 2, &err) && isEnd(L, 3, &err),
        &err);
}

/// self:unregisterScriptHandler(type)
template <typename Traits>
int unregisterScriptHandler(lua_State* L) {
    auto* object = selfOfTypeCall<Traits>(L);
    if (object != nullptr) {
        object->unregisterScriptHandler(handlerType<Traits>(L, 2));
    }
    return 0;
}

/// self:getScriptHandler(type) -> the handler, 0 when none
template <typename Traits>
int getScriptHandler(lua_State* L) {
    auto* object = selfOfTypeCall<Traits>(L);
    if (object == nullptr) {
        return 0;
    }
    tolua_pushnumber(L, object->getScriptHandler(handlerType<Traits>(L, 2)));
    return 1;
}

}  // namespace engine::lua::handlers
