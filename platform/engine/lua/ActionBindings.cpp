// The interval actions, Sequence and CallFunc.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

#include <algorithm>
#include <vector>

#include "engine/lua/ArgCheck.h"
#include "engine/lua/BindingParts.h"
#include "engine/lua/ScriptHandler.h"
#include "engine/scene/Action.h"
#include "engine/scene/IntervalActions.h"
#include "engine/script/ScriptEngine.h"

namespace engine::lua {
namespace {

// Lets scripts build timed and instant actions and ask whether one is done or how long it lasts.
// Each create function checks its arguments with ArgCheck, reads them from the Lua stack only once
// the check has passed, builds the native action and hands it back through pushAction. Slot 1
// holds the class table or self, so the first argument a script writes is in slot 2.
// registerActionBindings fills the classes into the module that is open, and needs their types
// declared and engine.Ref registered before it runs.
constexpr const char* kAction = "engine.Action";
constexpr const char* kFiniteTimeAction = "engine.FiniteTimeAction";

// create(duration, <numbers> numbers) of an action class; false after raising.
bool checkCreate(lua_State* L, const char* type, int numbers, int optional = 0) {
    ArgCheck check(L, "create");
    check.classTable(type);
    for (int i = 0; i < numbers; ++i) {
        // The optional numbers are the last ones. With numbers = 3 and optional = 1, as for
        // ScaleTo, i = 0 and 1 are required and i = 2 may be left out.
        check.number(i >= numbers - optional);
    }
    if (!check.done()) {
        // This leaves through lua_error, so control does not come back to the create function that
        // called.
        check.raise();
        return false;
    }
    return true;
}

int pushAction(lua_State* L, Action* action, const char* type) {
    ScriptEngine::getInstance().pushObject(L, action, type);
    return 1;
}

int MoveTo_create(lua_State* L) {
    if (!checkCreate(L, "engine.MoveTo", 3)) {
        return 0;
    }
    return pushAction(L, MoveTo::create(toFloat(L, 2), Vec2{toFloat(L, 3), toFloat(L, 4)}),
                      "engine.MoveTo");
}

int MoveBy_create(lua_State* L) {
    if (!checkCreate(L, "engine.MoveBy", 3)) {
        return 0;
    }
    return pushAction(L, MoveBy::create(toFloat(L, 2), Vec2{toFloat(L, 3), toFloat(L, 4)}),
                      "engine.MoveBy");
}

// ScaleTo:create(t, s) or ScaleTo:create(t, sx, sy).
int ScaleTo_create(lua_State* L) {
    if (!checkCreate(L, "engine.ScaleTo", 3, 1)) {
        return 0;
    }
    const float sx = toFloat(L, 3);
    // The stack height tells the two forms apart: create(1, 2) has three slots with the class
    // table, so sy takes sx = 2, while create(1, 2, 3) has four and sy = 3.
    const float sy = lua_gettop(L) >= 4 ? toFloat(L, 4) : sx;
    return pushAction(L, ScaleTo::create(toFloat(L, 2), sx, sy), "engine.ScaleTo");
}

int RotateBy_create(lua_State* L) {
    if (!checkCreate(L, "engine.RotateBy", 2)) {
        return 0;
    }
    return pushAction(L, RotateBy::create(toFloat(L, 2), toFloat(L, 3)), "engine.RotateBy");
}

int FadeTo_create(lua_State* L) {
    if (!checkCreate(L, "engine.FadeTo", 2)) {
        return 0;
    }
    // Clamping comes before the narrowing cast, which would otherwise wrap: 300 becomes 255 here,
    // not 44, and -5 becomes 0.
    const auto opacity = static_cast<uint8_t>(std::clamp(toInt(L, 3), 0, 255));
    return pushAction(L, FadeTo::create(toFloat(L, 2), opacity), "engine.FadeTo");
}

int DelayTime_create(lua_State* L) {
    if (!checkCreate(L, "engine.DelayTime", 1)) {
        return 0;
    }
    return pushAction(L, DelayTime::create(toFloat(L, 2)), "engine.DelayTime");
}

// Sequence:create(a1, a2, ...): one action at least, each a live finite-time action.
int Sequence_create(lua_State* L) {
    ArgCheck check(L, "create");
    // The first action is checked outside the loop, so a call with no action at all fails on slot
    // 2. The loop then takes every further slot, whatever their number.
    check.classTable("engine.Sequence").instance(kFiniteTimeAction);
    for (int i = 3; i <= lua_gettop(L); ++i) {
        check.instance(kFiniteTimeAction);
    }
    if (!check.done()) {
        return check.raise();
    }
    std::vector<FiniteTimeAction*> actions;
    for (int i = 2; i <= lua_gettop(L); ++i) {
        auto* action = objectAt<FiniteTimeAction>(L, i);
        // The check above looks at the script type only. An object that has already been destroyed
        // comes back as null here, and must not reach Sequence::create. The number in the message
        // leaves out the class table, so slot 3 is action #2.
        if (action == nullptr) {
            return raiseError(L, "invalid 'action' #%d in function 'create'", i - 1);
        }
        actions.push_back(action);
    }
    return pushAction(L, Sequence::create(actions), "engine.Sequence");
}

int CallFunc_create(lua_State* L) {
    ArgCheck check(L, "create");
    if (!check.classTable("engine.CallFunc").function().done()) {
        return check.raise();
    }
    // Taken only after the check has shown a function in slot 2. The lambda keeps its own copy of
    // the shared pointer, so the handler outlives this call.
    std::shared_ptr<ScriptHandler> handler = ScriptHandler::take(L, 2);
    // The handler goes when the action does.
    return pushAction(L, CallFunc::create([handler]() {
                          // The action may run long after this call, so the state is looked up at
                          // that moment; a handler without one is passed over.
                          if (handler->state() != nullptr) {
                              handler->call(0);
                          }
                      }),
                      "engine.CallFunc");
}

int Action_isDone(lua_State* L) {
    ArgCheck check(L, "isDone");
    if (!check.instance(kAction).done()) {
        return check.raise();
    }
    auto* self = objectAt<Action>(L, 1);
    // Having the right script type does not prove that the native object still exists.
    if (self == nullptr) {
        return raiseInvalidSelf(L, "isDone");
    }
    lua_pushboolean(L, self->isDone() ? 1 : 0);
    return 1;
}

int FiniteTimeAction_getDuration(lua_State* L) {
    ArgCheck check(L, "getDuration");
    if (!check.instance(kFiniteTimeAction).done()) {
        return check.raise();
    }
    auto* self = objectAt<FiniteTimeAction>(L, 1);
    if (self == nullptr) {
        return raiseInvalidSelf(L, "getDuration");
    }
    lua_pushnumber(L, static_cast<lua_Number>(self->getDuration()));
    return 1;
}

void actionClass(lua_State* L, const char* name, const char* type, const char* base,
                 lua_CFunction create) {
    // The class must be entered before its function is set, because tolua_function writes into the
    // table on top of the stack. tolua_endmodule takes that table off again, so the stack is level
    // for the next class.
    tolua_cclass(L, name, type, base, nullptr);
    tolua_beginmodule(L, name);
    if (create != nullptr) {
        tolua_function(L, "create", create);
    }
    tolua_endmodule(L);
}

}  // namespace

void registerActionBindings(lua_State* L) {
    // Bases come before the classes derived from them: tolua++ copies a base's known ancestors
    // when the derived class is registered. That is how a MoveTo passes the
    // engine.FiniteTimeAction check in Sequence_create.
    tolua_cclass(L, "Action", kAction, "engine.Ref", nullptr);
    tolua_beginmodule(L, "Action");
    tolua_function(L, "isDone", Action_isDone);
    tolua_endmodule(L);
    tolua_cclass(L, "FiniteTimeAction", kFiniteTimeAction, kAction, nullptr);
    tolua_beginmodule(L, "FiniteTimeAction");
    tolua_function(L, "getDuration", FiniteTimeAction_getDuration);
    tolua_endmodule(L);
    // These two serve as bases only and get no create of their own.
    actionClass(L, "ActionInterval", "engine.ActionInterval", kFiniteTimeAction, nullptr);
    actionClass(L, "ActionInstant", "engine.ActionInstant", kFiniteTimeAction, nullptr);
    actionClass(L, "MoveTo", "engine.MoveTo", "engine.ActionInterval", MoveTo_create);
    actionClass(L, "MoveBy", "engine.MoveBy", "engine.ActionInterval", MoveBy_create);
    actionClass(L, "ScaleTo", "engine.ScaleTo", "engine.ActionInterval", ScaleTo_create);
    actionClass(L, "RotateBy", "engine.RotateBy", "engine.ActionInterval", RotateBy_create);
    actionClass(L, "FadeTo", "engine.FadeTo", "engine.ActionInterval", FadeTo_create);
    actionClass(L, "DelayTime", "engine.DelayTime", "engine.ActionInterval", DelayTime_create);
    actionClass(L, "Sequence", "engine.Sequence", "engine.ActionInterval", Sequence_create);
    actionClass(L, "CallFunc", "engine.CallFunc", "engine.ActionInstant", CallFunc_create);
}

}  // namespace engine::lua
