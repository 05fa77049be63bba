// Script bindings of the shatter effect: the module "ens" in the engine's binding style.
#include "OpenGlEffect/lua/lua_opengl_effect_auto.h"

#include <cstdio>
#include <string>

#include "OpenGlEffect/ensBreakNode.h"
#include "engine/gl/Renderer.h"
#include "engine/lua/ArgCheck.h"
#include "engine/lua/EngineStyle.h"
#include "engine/scene/Texture2D.h"

using ens::CbreakSprite;
using ens::breakEffect::CfallOffAction;
using namespace engine::lua;

namespace {

/// A class of the module: the names every error text is built from.
struct ClassNames {
    const char* shortName;
    const char* scriptType;
};

constexpr ClassNames kSprite{"CbreakSprite", "ens.CbreakSprite"};
constexpr ClassNames kAction{"CfallOffAction", "ens.breakEffectCfallOffAction"};

/// One binding function: its class and the script-side function name.
struct Site {
    const ClassNames& cls;
    const char* function;

    // "lua_opengl_effect_<class>_<function>", as the messages name the binding.
    void bindingName(char (&out)[128]) const {
        std::snprintf(out, sizeof out, "lua_opengl_effect_%s_%s", cls.shortName, function);
    }
    // "<script type>:<function>", as the argument-count messages name it.
    void scriptName(char (&out)[128]) const {
        std::snprintf(out, sizeof out, "%s:%s", cls.scriptType, function);
    }
};

int raiseFunction(lua_State* L, const Site& site, tolua_Error* err) {
    char name[128];
    site.bindingName(name);
    return raiseFunctionError(L, name, err);
}

int raiseArguments(lua_State* L, const Site& site) {
    char name[128];
    site.bindingName(name);
    return raiseInvalidArguments(L, name);
}

int raiseCount(lua_State* L, const Site& site, int got, int expected, bool isStatic) {
    char name[128];
    site.scriptName(name);
    return isStatic ? raiseWrongArgumentCountStatic(L, name, got, expected)
                    : raiseWrongArgumentCount(L, name, got, expected);
}

// The instance of a method; null once an error was raised. `expected` < 0 leaves the
// argument count to the caller.
template <typename T>
T* methodSelf(lua_State* L, const Site& site, int expected) {
    tolua_Error err{};
    if (!isSelf(L, site.cls.scriptType, &err)) {
        raiseFunction(L, site, &err);
        return nullptr;
    }
    T* cobj = selfObject<T>(L);
    if (cobj == nullptr) {
        char name[128];
        site.bindingName(name);
        raiseInvalidCobj(L, name);
        return nullptr;
    }
    const int argc = argumentCount(L);
    if (expected >= 0 && argc != expected) {
        raiseCount(L, site, argc, expected, false);
        return nullptr;
    }
    return cobj;
}

// Whether a static function was called on the class table with `expected` arguments;
// false once an error was raised.
bool staticCall(lua_State* L, const Site& site, int expected, bool isConstructor) {
    tolua_Error err{};
    if (!isClassTable(L, site.cls.scriptType, &err)) {
        raiseFunction(L, site, &err);
        return false;
    }
    const int argc = argumentCount(L);
    if (argc != expected) {
        // Constructors use the methods' text; create functions their own.
        raiseCount(L, site, argc, expected, !isConstructor);
        return false;
    }
    return true;
}

// Lua owns the first reference of an object made with new: the collector drops it. Where no
// userdata can be made for it (nil pushed), that reference is dropped at once.
int pushCollected(lua_State* L, engine::RefCounted* object, const char* scriptType) {
    object_to_luaval(L, object, scriptType);
    if (lua_type(L, -1) != LUA_TUSERDATA) {
        object->release();
        return 1;
    }
    tolua_register_gc(L, lua_gettop(L));
    return 1;
}

int collect(lua_State* L) {
    if (auto* cobj = static_cast<engine::RefCounted*>(tolua_tousertype(L, 1, nullptr))) {
        cobj->release();
    }
    return 0;
}

// --- CfallOffAction ----------------------------------------------------------------------

int lua_opengl_effect_CfallOffAction_new(lua_State* L) {
    if (!staticCall(L, {kAction, "new"}, 0, true)) {
        return 0;
    }
    return pushCollected(L, new CfallOffAction(), kAction.scriptType);
}

// The duration and the optional acceleration of create and initWithDuration (arguments 2
// and 3); false once an error was raised.
bool durationAndAcceleration(lua_State* L, const Site& site, bool isStatic, float* duration,
                             float* acceleration) {
    const int argc = argumentCount(L);
    if (argc != 1 && argc != 2) {
        raiseCount(L, site, argc, 1, isStatic);
        return false;
    }
    *acceleration = CfallOffAction::kDefaultAcceleration;
    if (!luaval_to_float(L, 2, duration) || (argc == 2 && !luaval_to_float(L, 3, acceleration))) {
        raiseArguments(L, site);
        return false;
    }
    return true;
}

int lua_opengl_effect_CfallOffAction_create(lua_State* L) {
    const Site site{kAction, "create"};
    tolua_Error err{};
    if (!isClassTable(L, kAction.scriptType, &err)) {
        return raiseFunction(L, site, &err);
    }
    float duration = 0;
    float acceleration = 0;
    if (!durationAndAcceleration(L, site, true, &duration, &acceleration)) {
        return 0;
    }
    object_to_luaval(L, CfallOffAction::create(duration, acceleration), kAction.scriptType);
    return 1;
}

int lua_opengl_effect_CfallOffAction_initWithDuration(lua_State* L) {
    const Site site{kAction, "initWithDuration"};
    auto* cobj = methodSelf<CfallOffAction>(L, site, -1);
    float duration = 0;
    float acceleration = 0;
    if (cobj == nullptr || !durationAndAcceleration(L, site, false, &duration, &acceleration)) {
        return 0;
    }
    lua_pushboolean(L, cobj->initWithDuration(duration, acceleration) ? 1 : 0);
    return 1;
}

int lua_opengl_effect_CfallOffAction_startWithTarget(lua_State* L) {
    const Site site{kAction, "startWithTarget"};
    auto* cobj = methodSelf<CfallOffAction>(L, site, 1);
    if (cobj == nullptr) {
        return 0;
    }
    engine::Node* target = nullptr;
    if (!luaval_to_object(L, 2, "engine.Node", &target)) {
        return raiseArguments(L, site);
    }
    // Actions hold their target without a reference: the action manager drops a node's
    // actions when the node goes, but nothing would stop one a script drives by hand.
    engine::ScriptEngine::getInstance().keepAliveFor(cobj, target);
    cobj->startWithTarget(target);
    return 0;
}

int lua_opengl_effect_CfallOffAction_update(lua_State* L) {
    const Site site{kAction, "update"};
    auto* cobj = methodSelf<CfallOffAction>(L, site, 1);
    if (cobj == nullptr) {
        return 0;
    }
    float t = 0;
    if (!luaval_to_float(L, 2, &t)) {
        return raiseArguments(L, site);
    }
    cobj->update(t);
    return 0;
}

void lua_register_opengl_effect_CfallOffAction(lua_State* L) {
    registerEngineClass<CfallOffAction>(L, kAction.shortName, kAction.scriptType,
                                        "engine.ActionInterval", collect);
    tolua_beginmodule(L, kAction.shortName);
    tolua_function(L, "new", lua_opengl_effect_CfallOffAction_new);
    tolua_function(L, "create", lua_opengl_effect_CfallOffAction_create);
    tolua_function(L, "initWithDuration", lua_opengl_effect_CfallOffAction_initWithDuration);
    tolua_function(L, "startWithTarget", lua_opengl_effect_CfallOffAction_startWithTarget);
    tolua_function(L, "update", lua_opengl_effect_CfallOffAction_update);
    tolua_endmodule(L);
}

// --- CbreakSprite ------------------------------------------------------------------------

int lua_opengl_effect_CbreakSprite_new(lua_State* L) {
    if (!staticCall(L, {kSprite, "new"}, 0, true)) {
        return 0;
    }
    return pushCollected(L, new CbreakSprite(), kSprite.scriptType);
}

int lua_opengl_effect_CbreakSprite_create(lua_State* L) {
    if (!staticCall(L, {kSprite, "create"}, 0, false)) {
        return 0;
    }
    object_to_luaval(L, CbreakSprite::create(), kSprite.scriptType);
    return 1;
}

// A method without arguments that returns nothing.
template <void (CbreakSprite::*Method)()>
int spriteAction(lua_State* L, const char* function) {
    if (auto* cobj = methodSelf<CbreakSprite>(L, {kSprite, function}, 0)) {
        (cobj->*Method)();
    }
    return 0;
}

int lua_opengl_effect_CbreakSprite_reSet(lua_State* L) {
    return spriteAction<&CbreakSprite::reSet>(L, "reSet");
}

int lua_opengl_effect_CbreakSprite_doCrack(lua_State* L) {
    return spriteAction<&CbreakSprite::doCrack>(L, "doCrack");
}

int lua_opengl_effect_CbreakSprite_hideMeshWire(lua_State* L) {
    return spriteAction<&CbreakSprite::hideMeshWire>(L, "hideMeshWire");
}

// A setter taking one number.
template <void (CbreakSprite::*Method)(float)>
int spriteSetNumber(lua_State* L, const char* function) {
    const Site site{kSprite, function};
    auto* cobj = methodSelf<CbreakSprite>(L, site, 1);
    if (cobj == nullptr) {
        return 0;
    }
    float value = 0;
    if (!luaval_to_float(L, 2, &value)) {
        return raiseArguments(L, site);
    }
    (cobj->*Method)(value);
    return 0;
}

int lua_opengl_effect_CbreakSprite_setGridSideLenMin(lua_State* L) {
    return spriteSetNumber<&CbreakSprite::setGridSideLenMin>(L, "setGridSideLenMin");
}

int lua_opengl_effect_CbreakSprite_setGridSideLenMax(lua_State* L) {
    return spriteSetNumber<&CbreakSprite::setGridSideLenMax>(L, "setGridSideLenMax");
}

int lua_opengl_effect_CbreakSprite_generateDelayTimes(lua_State* L) {
    return spriteSetNumber<&CbreakSprite::generateDelayTimes>(L, "generateDelayTimes");
}

// A getter of a number.
template <typename R, R (CbreakSprite::*Method)() const>
int spriteGetNumber(lua_State* L, const char* function) {
    auto* cobj = methodSelf<CbreakSprite>(L, {kSprite, function}, 0);
    if (cobj == nullptr) {
        return 0;
    }
    lua_pushnumber(L, static_cast<lua_Number>((cobj->*Method)()));
    return 1;
}

int lua_opengl_effect_CbreakSprite_getGridSideLenMin(lua_State* L) {
    return spriteGetNumber<float, &CbreakSprite::getGridSideLenMin>(L, "getGridSideLenMin");
}

int lua_opengl_effect_CbreakSprite_getGridSideLenMax(lua_State* L) {
    return spriteGetNumber<float, &CbreakSprite::getGridSideLenMax>(L, "getGridSideLenMax");
}

int lua_opengl_effect_CbreakSprite_getState(lua_State* L) {
    return spriteGetNumber<int, &CbreakSprite::getState>(L, "getState");
}

int lua_opengl_effect_CbreakSprite_setIsDrawDebug(lua_State* L) {
    const Site site{kSprite, "setIsDrawDebug"};
    auto* cobj = methodSelf<CbreakSprite>(L, site, 1);
    if (cobj == nullptr) {
        return 0;
    }
    bool value = false;
    if (!luaval_to_boolean(L, 2, &value)) {
        return raiseArguments(L, site);
    }
    cobj->setIsDrawDebug(value);
    return 0;
}

int lua_opengl_effect_CbreakSprite_getIsDrawDebug(lua_State* L) {
    auto* cobj = methodSelf<CbreakSprite>(L, {kSprite, "getIsDrawDebug"}, 0);
    if (cobj == nullptr) {
        return 0;
    }
    lua_pushboolean(L, cobj->getIsDrawDebug() ? 1 : 0);
    return 1;
}

int lua_opengl_effect_CbreakSprite_init(lua_State* L) {
    const Site site{kSprite, "init"};
    auto* cobj = methodSelf<CbreakSprite>(L, site, 1);
    if (cobj == nullptr) {
        return 0;
    }
    std::string fileName;
    if (!luaval_to_std_string(L, 2, &fileName)) {
        return raiseArguments(L, site);
    }
    lua_pushboolean(L, cobj->init(fileName, scriptPosition(L)) ? 1 : 0);
    return 1;
}

int lua_opengl_effect_CbreakSprite_initWithTexture(lua_State* L) {
    const Site site{kSprite, "initWithTexture"};
    auto* cobj = methodSelf<CbreakSprite>(L, site, 1);
    if (cobj == nullptr) {
        return 0;
    }
    engine::Texture2D* texture = nullptr;
    if (!luaval_to_object(L, 2, "engine.Texture2D", &texture)) {
        return raiseArguments(L, site);
    }
    lua_pushboolean(L, cobj->initWithTexture(texture) ? 1 : 0);
    return 1;
}

// The renderer has no reference count: it is taken as the pointer it is.
bool toRenderer(lua_State* L, int index, engine::Renderer** out) {
    tolua_Error err{};
    if (lua_isnil(L, index) || !tolua_isusertype(L, index, "engine.Renderer", 0, &err)) {
        return false;
    }
    *out = static_cast<engine::Renderer*>(tolua_tousertype(L, index, nullptr));
    return *out != nullptr;
}

int lua_opengl_effect_CbreakSprite_draw(lua_State* L) {
    const Site site{kSprite, "draw"};
    auto* cobj = methodSelf<CbreakSprite>(L, site, 3);
    if (cobj == nullptr) {
        return 0;
    }
    engine::Renderer* renderer = nullptr;
    engine::Mat4 transform;
    uint32_t flags = 0;
    if (!toRenderer(L, 2, &renderer) || !luaval_to_mat4(L, 3, &transform) ||
        !luaval_to_uint32(L, 4, &flags)) {
        return raiseArguments(L, site);
    }
    cobj->draw(*renderer, transform, flags);
    return 0;
}

// onDraw and onDrawDebug: a 4 x 4 matrix and the flags.
template <void (CbreakSprite::*Method)(const engine::Mat4&, uint32_t)>
int spriteDrawNow(lua_State* L, const char* function) {
    const Site site{kSprite, function};
    auto* cobj = methodSelf<CbreakSprite>(L, site, 2);
    if (cobj == nullptr) {
        return 0;
    }
    engine::Mat4 transform;
    uint32_t flags = 0;
    if (!luaval_to_mat4(L, 2, &transform) || !luaval_to_uint32(L, 3, &flags)) {
        return raiseArguments(L, site);
    }
    (cobj->*Method)(transform, flags);
    return 0;
}

int lua_opengl_effect_CbreakSprite_onDraw(lua_State* L) {
    return spriteDrawNow<&CbreakSprite::onDraw>(L, "onDraw");
}

int lua_opengl_effect_CbreakSprite_onDrawDebug(lua_State* L) {
    return spriteDrawNow<&CbreakSprite::onDrawDebug>(L, "onDrawDebug");
}

void lua_register_opengl_effect_CbreakSprite(lua_State* L) {
    registerEngineClass<CbreakSprite>(L, kSprite.shortName, kSprite.scriptType, "engine.Sprite",
                                      collect);
    tolua_beginmodule(L, kSprite.shortName);
    tolua_function(L, "new", lua_opengl_effect_CbreakSprite_new);
    tolua_function(L, "reSet", lua_opengl_effect_CbreakSprite_reSet);
    tolua_function(L, "setIsDrawDebug", lua_opengl_effect_CbreakSprite_setIsDrawDebug);
    tolua_function(L, "draw", lua_opengl_effect_CbreakSprite_draw);
    tolua_function(L, "setGridSideLenMin", lua_opengl_effect_CbreakSprite_setGridSideLenMin);
    tolua_function(L, "hideMeshWire", lua_opengl_effect_CbreakSprite_hideMeshWire);
    tolua_function(L, "getGridSideLenMin", lua_opengl_effect_CbreakSprite_getGridSideLenMin);
    tolua_function(L, "doCrack", lua_opengl_effect_CbreakSprite_doCrack);
    tolua_function(L, "onDraw", lua_opengl_effect_CbreakSprite_onDraw);
    tolua_function(L, "init", lua_opengl_effect_CbreakSprite_init);
    tolua_function(L, "initWithTexture", lua_opengl_effect_CbreakSprite_initWithTexture);
    tolua_function(L, "getState", lua_opengl_effect_CbreakSprite_getState);
    tolua_function(L, "setGridSideLenMax", lua_opengl_effect_CbreakSprite_setGridSideLenMax);
    tolua_function(L, "generateDelayTimes", lua_opengl_effect_CbreakSprite_generateDelayTimes);
    tolua_function(L, "onDrawDebug", lua_opengl_effect_CbreakSprite_onDrawDebug);
    tolua_function(L, "getGridSideLenMax", lua_opengl_effect_CbreakSprite_getGridSideLenMax);
    tolua_function(L, "getIsDrawDebug", lua_opengl_effect_CbreakSprite_getIsDrawDebug);
    tolua_function(L, "create", lua_opengl_effect_CbreakSprite_create);
    tolua_endmodule(L);
}

}  // namespace

int register_all_opengl_effect(lua_State* L) {
    tolua_open(L);
    // The bases, when the engine bindings are not there.
    tolua_usertype(L, "engine.Sprite");
    tolua_usertype(L, "engine.ActionInterval");
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "ens", 0);
    tolua_beginmodule(L, "ens");
    lua_register_opengl_effect_CfallOffAction(L);
    lua_register_opengl_effect_CbreakSprite(L);
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 0;
}
