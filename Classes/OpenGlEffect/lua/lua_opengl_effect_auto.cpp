// Script bindings of the shatter effect: the module "ens" in the engine's binding style.
#include "OpenGlEffect/lua/lua_opengl_effect_auto.h"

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

// Lets Lua scripts create and drive the falling action and the cracking sprite. Each binding
// builds an EngineCall, fetches the native object from stack index 1, converts the arguments from
// index 2 on, calls the method and returns how many results it pushed. When the object or an
// argument is not usable, it returns before the native method is reached. The register functions
// at the end of each section tie script names to these bindings, and register_all_opengl_effect
// runs them inside the module "ens".
constexpr EngineClass kSprite{"CbreakSprite", "ens.CbreakSprite", "lua_opengl_effect_"};
constexpr EngineClass kAction{"CfallOffAction", "ens.breakEffectCfallOffAction",
                              "lua_opengl_effect_"};

// --- CfallOffAction ----------------------------------------------------------------------

// The duration and the optional acceleration of create and initWithDuration (arguments 2
// and 3); false once an error was raised.
bool durationAndAcceleration(lua_State* L, EngineCall& call, bool isStatic, float* duration,
                             float* acceleration) {
    // The count leaves out the class table or object at index 1, so one argument means index 2
    // alone and two mean indices 2 and 3.
    const int argc = call.argc();
    if (argc != 1 && argc != 2) {
        call.wrongCount(1, isStatic);
        return false;
    }
    *acceleration = CfallOffAction::kDefaultAcceleration;
    // The default is already in place, so index 3 is read only when it was passed: create(2) keeps
    // the default acceleration, create(2, 500) replaces it with 500.
    if (!luaval_to_float(L, 2, duration) || (argc == 2 && !luaval_to_float(L, 3, acceleration))) {
        call.invalid();
        return false;
    }
    return true;
}

int actionCreate(lua_State* L) {
    EngineCall call(L);
    float duration = 0;
    float acceleration = 0;
    // A static call has the class table at index 1 instead of an object, so that is checked before
    // any argument is read.
    if (!call.checkClassTable() ||
        !durationAndAcceleration(L, call, true, &duration, &acceleration)) {
        // The helper has already raised the error, so nothing is reported a second time.
        return 0;
    }
    // The object is pushed under the same script type the class is registered with, which is how
    // scripts find its methods.
    object_to_luaval(L, CfallOffAction::create(duration, acceleration), kAction.scriptType);
    return 1;
}

int actionInitWithDuration(lua_State* L) {
    EngineCall call(L);
    // -1 leaves the argument count open, since durationAndAcceleration accepts one or two;
    // bindings with a fixed count pass that number instead.
    auto* cobj = call.self<CfallOffAction>(-1);
    float duration = 0;
    float acceleration = 0;
    if (cobj == nullptr || !durationAndAcceleration(L, call, false, &duration, &acceleration)) {
        return 0;
    }
    // A failed init reaches the script as false, not as a Lua error.
    lua_pushboolean(L, cobj->initWithDuration(duration, acceleration) ? 1 : 0);
    return 1;
}

int actionStartWithTarget(lua_State* L) {
    EngineCall call(L);
    auto* cobj = call.self<CfallOffAction>(1);
    if (cobj == nullptr) {
        return 0;
    }
    engine::Node* target = nullptr;
    // Nothing has touched the action yet, so a bad target leaves its state as it was.
    if (!luaval_to_object(L, 2, "engine.Node", &target)) {
        return call.invalid();
    }
    // Actions hold their target without a reference: the action manager drops a node's
    // actions when the node goes, but nothing would stop one a script drives by hand.
    engine::ScriptEngine::getInstance().keepAliveFor(cobj, target);
    cobj->startWithTarget(target);
    return 0;
}

int actionUpdate(lua_State* L) {
    EngineCall call(L);
    auto* cobj = call.self<CfallOffAction>(1);
    if (cobj == nullptr) {
        return 0;
    }
    float t = 0;
    if (!luaval_to_float(L, 2, &t)) {
        return call.invalid();
    }
    // The value goes to the action as the script gave it, without clamping here.
    cobj->update(t);
    return 0;
}

// The functions must be set between beginEngineClass and tolua_endmodule, while the class table is
// the open one.
void registerFallOffAction(lua_State* L) {
    beginEngineClass<CfallOffAction>(L, kAction, "engine.ActionInterval", collectObject);
    setFunctions(L, kAction,
                 {{"new", newObject<CfallOffAction>},
                  {"create", actionCreate},
                  {"initWithDuration", actionInitWithDuration},
                  {"startWithTarget", actionStartWithTarget},
                  {"update", actionUpdate}});
    tolua_endmodule(L);
}

// --- CbreakSprite ------------------------------------------------------------------------

// A method without arguments that returns nothing.
template <void (CbreakSprite::*Method)()>
int spriteAction(lua_State* L) {
    // The method is a template argument, so each one gets its own plain C function that Lua can
    // hold. An unusable self skips the call.
    if (auto* cobj = EngineCall(L).self<CbreakSprite>(0)) {
        (cobj->*Method)();
    }
    return 0;
}

// A setter taking one number.
template <void (CbreakSprite::*Method)(float)>
int spriteSetNumber(lua_State* L) {
    EngineCall call(L);
    auto* cobj = call.self<CbreakSprite>(1);
    if (cobj == nullptr) {
        return 0;
    }
    float value = 0;
    if (!luaval_to_float(L, 2, &value)) {
        return call.invalid();
    }
    (cobj->*Method)(value);
    return 0;
}

// A getter of a number.
template <typename R, R (CbreakSprite::*Method)() const>
int spriteGetNumber(lua_State* L) {
    auto* cobj = EngineCall(L).self<CbreakSprite>(0);
    if (cobj == nullptr) {
        return 0;
    }
    // Lua has one number type for this, so the same template serves the float side lengths and the
    // int state.
    lua_pushnumber(L, static_cast<lua_Number>((cobj->*Method)()));
    return 1;
}

int spriteSetIsDrawDebug(lua_State* L) {
    EngineCall call(L);
    auto* cobj = call.self<CbreakSprite>(1);
    if (cobj == nullptr) {
        return 0;
    }
    bool value = false;
    if (!luaval_to_boolean(L, 2, &value)) {
        return call.invalid();
    }
    cobj->setIsDrawDebug(value);
    return 0;
}

int spriteGetIsDrawDebug(lua_State* L) {
    auto* cobj = EngineCall(L).self<CbreakSprite>(0);
    if (cobj == nullptr) {
        return 0;
    }
    lua_pushboolean(L, cobj->getIsDrawDebug() ? 1 : 0);
    return 1;
}

int spriteInit(lua_State* L) {
    EngineCall call(L);
    auto* cobj = call.self<CbreakSprite>(1);
    if (cobj == nullptr) {
        return 0;
    }
    std::string fileName;
    if (!luaval_to_std_string(L, 2, &fileName)) {
        return call.invalid();
    }
    // The script passes only the file name; the second argument is worked out from the Lua state
    // by scriptPosition.
    lua_pushboolean(L, cobj->init(fileName, scriptPosition(L)) ? 1 : 0);
    return 1;
}

int spriteInitWithTexture(lua_State* L) {
    EngineCall call(L);
    auto* cobj = call.self<CbreakSprite>(1);
    if (cobj == nullptr) {
        return 0;
    }
    engine::Texture2D* texture = nullptr;
    if (!luaval_to_object(L, 2, "engine.Texture2D", &texture)) {
        return call.invalid();
    }
    // The script gets the result of the init as a boolean and has to check it itself.
    lua_pushboolean(L, cobj->initWithTexture(texture) ? 1 : 0);
    return 1;
}

// The renderer has no reference count: it is taken as the pointer it is.
bool toRenderer(lua_State* L, int index, engine::Renderer** out) {
    tolua_Error err{};
    // tolua_isusertype accepts nil as a null object, so nil has to be ruled out separately.
    if (lua_isnil(L, index) || !tolua_isusertype(L, index, "engine.Renderer", 0, &err)) {
        return false;
    }
    *out = static_cast<engine::Renderer*>(tolua_tousertype(L, index, nullptr));
    // A userdata can still hold a null pointer, and spriteDraw dereferences the result.
    return *out != nullptr;
}

int spriteDraw(lua_State* L) {
    EngineCall call(L);
    // Three arguments besides self: renderer, transform and flags at indices 2, 3 and 4.
    auto* cobj = call.self<CbreakSprite>(3);
    if (cobj == nullptr) {
        return 0;
    }
    engine::Renderer* renderer = nullptr;
    engine::Mat4 transform;
    uint32_t flags = 0;
    // The conversions run in order and stop at the first failure, so draw is reached only with all
    // three values filled in and a renderer that is not null.
    if (!toRenderer(L, 2, &renderer) || !luaval_to_mat4(L, 3, &transform) ||
        !luaval_to_uint32(L, 4, &flags)) {
        return call.invalid();
    }
    cobj->draw(*renderer, transform, flags);
    return 0;
}

// onDraw and onDrawDebug: a 4 x 4 matrix and the flags.
template <void (CbreakSprite::*Method)(const engine::Mat4&, uint32_t)>
int spriteDrawNow(lua_State* L) {
    EngineCall call(L);
    // There is no renderer argument here, so the matrix is at index 2 and the flags at index 3,
    // one lower than in spriteDraw.
    auto* cobj = call.self<CbreakSprite>(2);
    if (cobj == nullptr) {
        return 0;
    }
    engine::Mat4 transform;
    uint32_t flags = 0;
    if (!luaval_to_mat4(L, 2, &transform) || !luaval_to_uint32(L, 3, &flags)) {
        return call.invalid();
    }
    (cobj->*Method)(transform, flags);
    return 0;
}

// The strings are the names scripts call, including the spelling "reSet"; changing one breaks the
// scripts that use it. The getter and setter templates name the member function, so a changed
// signature there shows up as a compile error.
void registerBreakSprite(lua_State* L) {
    beginEngineClass<CbreakSprite>(L, kSprite, "engine.Sprite", collectObject);
    setFunctions(L, kSprite,
                 {{"new", newObject<CbreakSprite>},
                  {"reSet", spriteAction<&CbreakSprite::reSet>},
                  {"setIsDrawDebug", spriteSetIsDrawDebug},
                  {"draw", spriteDraw},
                  {"setGridSideLenMin", spriteSetNumber<&CbreakSprite::setGridSideLenMin>},
                  {"hideMeshWire", spriteAction<&CbreakSprite::hideMeshWire>},
                  {"getGridSideLenMin", spriteGetNumber<float, &CbreakSprite::getGridSideLenMin>},
                  {"doCrack", spriteAction<&CbreakSprite::doCrack>},
                  {"onDraw", spriteDrawNow<&CbreakSprite::onDraw>},
                  {"init", spriteInit},
                  {"initWithTexture", spriteInitWithTexture},
                  {"getState", spriteGetNumber<int, &CbreakSprite::getState>},
                  {"setGridSideLenMax", spriteSetNumber<&CbreakSprite::setGridSideLenMax>},
                  {"generateDelayTimes", spriteSetNumber<&CbreakSprite::generateDelayTimes>},
                  {"onDrawDebug", spriteDrawNow<&CbreakSprite::onDrawDebug>},
                  {"getGridSideLenMax", spriteGetNumber<float, &CbreakSprite::getGridSideLenMax>},
                  {"getIsDrawDebug", spriteGetIsDrawDebug},
                  {"create", createObject<CbreakSprite>}});
    // Closes the class table so that what is registered next does not land inside it.
    tolua_endmodule(L);
}

}  // namespace

int register_all_opengl_effect(lua_State* L) {
    // Sets up tolua's own tables, which the type registrations below rely on.
    tolua_open(L);
    // The bases, when the engine bindings are not there.
    tolua_usertype(L, "engine.Sprite");
    tolua_usertype(L, "engine.ActionInterval");
    // Both classes are registered between openModule and closeModule, which is what places them
    // under "ens".
    openModule(L, "ens");
    registerFallOffAction(L);
    registerBreakSprite(L);
    closeModule(L, "ens");
    // Zero results: the module is reached by its name, not through a return value.
    return 0;
}
