// engine.Touch: touch listeners for scripts.
extern "C" {
#include <lua.h>
}
#include <tolua++.h>

#include <cmath>
#include <set>

#include "engine/core/Touch.h"
#include "engine/lua/ArgCheck.h"
#include "engine/lua/BindingParts.h"
#include "engine/lua/ScriptHandler.h"

namespace engine::lua {
namespace {

// Lets scripts listen to touches through the TouchDispatcher singleton. Adding a listener puts the
// Lua function in a ScriptHandler owned by the native closure and records the new id in a
// process-wide set, which removal consults. forgetTouchListeners takes the recorded listeners off
// the dispatcher and empties the set.
constexpr const char* kTouch = "engine.Touch";

// Ids handed to scripts: scripts may only remove what they added.
std::set<TouchDispatcher::Id>& scriptTouchListeners() {
    static std::set<TouchDispatcher::Id> ids;
    return ids;
}

int Touch_addListener(lua_State* L) {
    ArgCheck check(L, "addListener");
    if (!check.classTable(kTouch).function().done()) {
        return check.raise();
    }
    std::shared_ptr<ScriptHandler> handler = ScriptHandler::take(L, 2);
    const TouchDispatcher::Id id =
        TouchDispatcher::getInstance().addListener([handler](const TouchEvent& touch) {
            if (lua_State* S = handler->state()) {
                // The push order is the script function's parameter order: phase name, touch id,
                // x, y. The 4 given to call must match these pushes.
                lua_pushstring(S, TouchDispatcher::phaseName(touch.phase));
                lua_pushnumber(S, static_cast<lua_Number>(touch.id));
                lua_pushnumber(S, static_cast<lua_Number>(touch.x));
                lua_pushnumber(S, static_cast<lua_Number>(touch.y));
                handler->call(4);
            }
        });
    scriptTouchListeners().insert(id);
    lua_pushnumber(L, static_cast<lua_Number>(id));
    return 1;
}

int Touch_removeListener(lua_State* L) {
    ArgCheck check(L, "removeListener");
    if (!check.classTable(kTouch).number().done()) {
        return check.raise();
    }
    const double value = static_cast<double>(lua_tonumber(L, 2));
    // The tests run left to right: NaN, 0 and 2.5 fail before erase is reached. An id that is not
    // in the set, such as one already removed, makes erase return 0, and the dispatcher is left
    // alone.
    if (value >= 1.0 && value == std::floor(value) &&
        scriptTouchListeners().erase(static_cast<TouchDispatcher::Id>(value)) != 0) {
        TouchDispatcher::getInstance().removeListener(static_cast<TouchDispatcher::Id>(value));
    }
    return 0;
}

}  // namespace

void forgetTouchListeners() {
    // Goes to the dispatcher directly, so the set stays unchanged while it is walked and is
    // cleared only afterwards.
    for (TouchDispatcher::Id id : scriptTouchListeners()) {
        TouchDispatcher::getInstance().removeListener(id);
    }
    scriptTouchListeners().clear();
}

void registerTouchBindings(lua_State* L) {
    tolua_cclass(L, "Touch", kTouch, "", nullptr);
    tolua_beginmodule(L, "Touch");
    tolua_function(L, "addListener", Touch_addListener);
    tolua_function(L, "removeListener", Touch_removeListener);
    tolua_endmodule(L);
}

}  // namespace engine::lua
