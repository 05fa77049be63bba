// The SdkManager script binding: the service dispatcher's class table.
#include "sdk/lua/lua_SdkManager.h"

#include <tolua++.h>
#include <lua.hpp>

#include <exception>
#include <string>

#include "engine/lua/ClassBinding.h"
#include "engine/lua/HandlerFunctions.h"
#include "engine/script/ScriptEngine.h"
#include "sdk/LuaArgs.h"
#include "sdk/SdkManager.h"

using zelframe::ScriptHandlerType;
using zelframe::SdkManager;
using zelframe::TYPE_AMAP_RESULT;
using zelframe::TYPE_RESULT;
using zelframe::TYPE_TTAPI_RESULT;

namespace {

using namespace engine::lua;

// Registers the Lua class SdkManager and holds the C functions behind its own entries.
// Registration declares the type names, links the class to its base, then adds constants and
// functions while the class table is open. At run time the functions here check the Lua stack
// first, with stack index 1 being the class for getInstance and the instance for the others, and
// only then reach the C++ object. invoke and callfunc catch standard exceptions around that call,
// because a C++ exception must not pass through Lua's own frames.
constexpr const char* kType = "SdkManager";
// The engine's reference-counted base, under its qualified native class name.
constexpr const char* kBaseType = "engine::RefCounted";

bool isSelf(lua_State* L, tolua_Error* err) {
    return isInstance(L, 1, kType, err);
}

// The class as the shared script-handler functions see it.
struct Handlers {
    using Object = SdkManager;
    using Handler = ScriptHandlerType;
    static constexpr const char* kTypeName = kType;
};

// The instance once `checked` holds, or null after raising the running function's argument
// or invalid 'self' error (which does not return).
SdkManager* checkedSelf(lua_State* L, bool checked, tolua_Error* err) {
    return handlers::checkedSelf<Handlers>(L, checked, err);
}

int getInstance(lua_State* L) {
    tolua_Error err;
    // Called on the class, as SdkManager:getInstance(), hence isClass and not isSelf. The checks
    // stop at the first failure, so err describes that one, and isEnd at 2 rejects extra
    // arguments.
    if (!isClass(L, 1, kType, &err) || !isEnd(L, 2, &err)) {
        return argumentError(L, &err);
    }
    // The object travels as a base pointer, with the script type name given separately.
    engine::RefCounted* instance = SdkManager::getInstance();
    engine::ScriptEngine::getInstance().pushObjectAs(L, instance, kType);  // tracked, as above
    return 1;
}

int invoke(lua_State* L) {
    tolua_Error err;
    // The checks come before the strings below are built: a Lua error may leave the function by a
    // long jump, which would skip their destructors.
    SdkManager* self = checkedSelf(
        L, isSelf(L, &err) && isText(L, 2, &err) && isText(L, 3, &err) && isEnd(L, 4, &err), &err);
    if (self == nullptr) {
        return 0;
    }
    const std::string method = zelframe::sdk::LuaArgs::text(L, 2);
    const std::string params = zelframe::sdk::LuaArgs::text(L, 3);
    bool done = false;
    try {
        done = self->invoke(method, params);
    } catch (const std::exception&) {
        done = false;  // out of memory: reported as not done, nothing escapes into Lua
    }
    // The order is what scripts unpack: a call with "a" and "b" that was not done returns false,
    // "a", "b".
    tolua_pushboolean(L, done);
    lua_pushlstring(L, method.data(), method.size());
    lua_pushlstring(L, params.data(), params.size());
    return 3;
}

int callfunc(lua_State* L) {
    tolua_Error err;
    // Only the receiver is checked, with no isEnd, because number and kind of the arguments depend
    // on the call id.
    SdkManager* self = checkedSelf(L, isSelf(L, &err), &err);
    if (self == nullptr) {
        return 0;
    }
    // Remembered so that values pushed before an exception can be dropped: with 4 entries at the
    // start and one pushed, the stack goes back from 5 to 4 and the script gets no result.
    const int top = lua_gettop(L);
    try {
        return self->callfunc(L);
    } catch (const std::exception&) {
        lua_settop(L, top);
        return 0;
    }
}

}  // namespace

int tolua_SdkManager_luabinding_open(lua_State* L) {
    tolua_open(L);
    // tolua_usertype creates the metatables that tolua_cclass links for inheritance, so both names
    // are registered first.
    tolua_usertype(L, kType);
    tolua_usertype(L, kBaseType);
    openModule(L);
    // The last argument is the collector function. Null means Lua's garbage collection runs no
    // destructor of this class.
    tolua_cclass(L, kType, kType, kBaseType, nullptr);
    // Opens the class table, which the constants and functions below are written to;
    // tolua_endmodule must close it again.
    tolua_beginmodule(L, kType);
    tolua_constant(L, "TYPE_RESULT", TYPE_RESULT);
    tolua_constant(L, "TYPE_TTAPI_RESULT", TYPE_TTAPI_RESULT);
    tolua_constant(L, "TYPE_AMAP_RESULT", TYPE_AMAP_RESULT);
    setFunctions(L, {{"getInstance", getInstance},
                     {"Init", handlers::flag<Handlers, &SdkManager::Init>},
                     {"UnInit", handlers::command<Handlers, &SdkManager::UnInit>},
                     {"invoke", invoke},
                     {"callfunc", callfunc},
                     {"registerScriptHandler", handlers::registerScriptHandler<Handlers>},
                     {"unregisterScriptHandler", handlers::unregisterScriptHandler<Handlers>},
                     {"getScriptHandler", handlers::getScriptHandler<Handlers>}});
    tolua_endmodule(L);
    closeModule(L);
    return 1;
}

int luaopen_SdkManager_luabinding(lua_State* L) {
    return tolua_SdkManager_luabinding_open(L);
}
