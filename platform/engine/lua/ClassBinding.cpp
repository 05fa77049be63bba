// Registration of a class's functions under one name each, and the errors that name.
#include "engine/lua/ClassBinding.h"

namespace engine::lua {

namespace {

// The upvalues of a registered function: its name, then (engine style) the class's names.
constexpr int kNameUpvalue = 1;

void setFunction(lua_State* L, const Function& function, const EngineClass* names) {
    lua_pushstring(L, function.name);
    // The name is pushed twice: the lower copy is the table key, the upper one becomes the
    // closure's first upvalue, which functionName reads.
    lua_pushstring(L, function.name);
    int upvalues = 1;
    if (names != nullptr) {
        lua_pushstring(L, names->scriptType);
        // For the module prefix "lua_opengl_effect_" and the short name "CbreakSprite" this makes
        // "lua_opengl_effect_CbreakSprite_".
        lua_pushfstring(L, "%s%s_", names->bindingModule, names->shortName);
        upvalues = 3;
    }
    lua_pushcclosure(L, function.fn, upvalues);
    // lua_pushcclosure has popped the upvalues, so the key and closure lie above the table at -3.
    // The raw set bypasses the table's metamethods.
    lua_rawset(L, -3);
}

}  // namespace

void setFunctions(lua_State* L, std::initializer_list<Function> functions) {
    for (const Function& function : functions) {
        setFunction(L, function, nullptr);
    }
}

void setFunctions(lua_State* L, const EngineClass& names,
                  std::initializer_list<Function> functions) {
    for (const Function& function : functions) {
        setFunction(L, function, &names);
    }
}

void setAlias(lua_State* L, const char* alias, const char* name) {
    lua_pushstring(L, alias);
    lua_pushstring(L, name);
    // Replaces the pushed name with the closure stored under it, so the table is at -3 again for
    // the set. The name must have been set before.
    lua_rawget(L, -3);
    lua_rawset(L, -3);
}

void openModule(lua_State* L, const char* name) {
    tolua_open(L);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    if (name != nullptr) {
        tolua_module(L, name, 0);
        tolua_beginmodule(L, name);
    }
}

void closeModule(lua_State* L, const char* name) {
    // Must be given a name exactly when openModule was, or the tables left on the stack do not
    // match.
    if (name != nullptr) {
        tolua_endmodule(L);
    }
    tolua_endmodule(L);
}

void addClass(lua_State* L, const char* name, const char* type, lua_CFunction collector,
              std::initializer_list<Function> functions) {
    tolua_cclass(L, name, type, "", collector);
    tolua_beginmodule(L, name);
    setFunctions(L, functions);
    tolua_endmodule(L);
}

void openClassTable(lua_State* L, const char* type, std::initializer_list<Function> functions) {
    tolua_open(L);
    // The type has to exist before addClass registers a class for it. The second tolua_open,
    // inside openModule, finds the state already opened and does nothing.
    tolua_usertype(L, type);
    openModule(L);
    addClass(L, type, type, nullptr, functions);
    closeModule(L);
}

const char* functionName(lua_State* L) {
    // The pointer stays valid while the function runs, because its closure holds the string.
    const char* name = lua_tostring(L, lua_upvalueindex(kNameUpvalue));
    return name != nullptr ? name : "?";
}

int argumentError(lua_State* L, tolua_Error* err) {
    return raiseArgumentError(L, functionName(L), *err);
}

int invalidSelf(lua_State* L) {
    return raiseInvalidSelf(L, functionName(L));
}

}  // namespace engine::lua
