// engine.quit and the engine's services: main loop, scheduler, custom events, file search.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

#include <cmath>
#include <set>
#include <string>

#include "engine/core/CustomEvents.h"
#include "engine/core/MainLoop.h"
#include "engine/core/Scheduler.h"
#include "engine/files/FileSearch.h"
#include "engine/gl/GlSurface.h"
#include "engine/lua/ArgCheck.h"
#include "engine/lua/BindingParts.h"
#include "engine/lua/ScriptHandler.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneRunner.h"
#include "engine/script/ScriptEngine.h"

namespace engine::lua {
namespace {

// Gives scripts access to the main loop, scheduler, custom events and file search. Each binding
// checks its arguments with ArgCheck, reaches the native service, and returns to Lua the number of
// results it pushed. Callbacks are held by a ScriptHandler captured in the native closure, and the
// ids they get are recorded in two process-wide sets. Those sets decide what a script may stop,
// and forgetScriptCallbacks walks them to withdraw what scripts registered.
// registerServiceBindings installs the functions into a Lua state.
constexpr const char* kMainLoop = "engine.MainLoop";
constexpr const char* kFileSearch = "engine.FileSearch";

// Scheduler target of every script callback.
const char kScriptTarget = 0;

// Ids handed to scripts: scripts may only stop what they started.
std::set<Scheduler::Id>& scriptSchedules() {
    // Lives as long as the process, not the Lua state, so ids outlast a replaced state until
    // forgetScriptCallbacks clears them.
    static std::set<Scheduler::Id> ids;
    return ids;
}
std::set<CustomEvents::Id>& scriptListeners() {
    static std::set<CustomEvents::Id> ids;
    return ids;
}

// A script-given id; 0 (never issued) for anything but a positive whole number.
uint64_t toId(lua_State* L, int index) {
    // The negated comparison also turns NaN into 0, since NaN >= 1.0 is false; 2.5 gives 0 because
    // its floor is 2. The upper limit is 2^53, beyond which a double cannot tell all neighbouring
    // whole numbers apart. So 7 returns 7, while 1e300 never reaches the cast.
    const double value = static_cast<double>(lua_tonumber(L, index));
    if (!(value >= 1.0) || value != std::floor(value) || value > 9007199254740992.0) {
        return 0;
    }
    return static_cast<uint64_t>(value);
}

// Leaves two values on the stack, width below height, so a binding that ends with this must return
// 2.
void pushSize(lua_State* L, const Size& size) {
    lua_pushnumber(L, static_cast<lua_Number>(size.width));
    lua_pushnumber(L, static_cast<lua_Number>(size.height));
}

void ensureSceneRunnerInstalled() {
    // The flag is never reset: the install happens once per process, at the first scene change
    // made by a script, and later Lua states rely on it.
    static bool installed = false;
    if (!installed) {
        SceneRunner::getInstance().install(MainLoop::getInstance());
        installed = true;
    }
}

int quit(lua_State* L) {
    ArgCheck check(L, "quit");
    if (!check.number(true).done()) {
        return check.raise();
    }
    // quit is a plain function without self, so its optional number sits at index 1: quit() passes
    // 0 and quit(3) passes 3.
    MainLoop::getInstance().quit(lua_gettop(L) >= 1 ? toInt(L, 1) : 0);
    return 0;
}

// --- MainLoop --------------------------------------------------------------------------

int MainLoop_getInstance(lua_State* L) {
    ArgCheck check(L, "getInstance");
    if (!check.classTable(kMainLoop).done()) {
        return check.raise();
    }
    // Lua receives a bare pointer to the singleton and takes no ownership, so collecting the
    // userdata leaves the main loop alone.
    tolua_pushusertype(L, &MainLoop::getInstance(), kMainLoop);
    return 1;
}

// Checks self and that no argument follows; the main loop, or null after raising.
MainLoop* loopSelf(lua_State* L, const char* function) {
    ArgCheck check(L, function);
    if (!check.instance(kMainLoop).done()) {
        check.raise();
        return nullptr;
    }
    // The type check says nothing about the pointer inside: a userdata of the right type can be
    // empty, hence the separate null test.
    auto* self = serviceAt<MainLoop>(L, 1);
    if (self == nullptr) {
        raiseInvalidSelf(L, function);
    }
    return self;
}

int MainLoop_getFrameSize(lua_State* L) {
    MainLoop* self = loopSelf(L, "getFrameSize");
    // loopSelf has already reported the error when it gives null, so the getters only have to end
    // with no results.
    if (self == nullptr) {
        return 0;
    }
    // The surface's size wins when there is a surface; without one the main loop's own value is
    // returned, so scripts get two numbers either way.
    GlSurface* view = self->getGlSurface();
    pushSize(L, view != nullptr ? view->getFrameSize() : self->getFrameSize());
    return 2;
}

int MainLoop_getWinSize(lua_State* L) {
    MainLoop* self = loopSelf(L, "getWinSize");
    if (self == nullptr) {
        return 0;
    }
    GlSurface* view = self->getGlSurface();
    // Unlike getFrameSize, this asks the surface for its design size, so the two calls may give
    // different numbers for the same surface.
    pushSize(L, view != nullptr ? view->getDesignSize() : self->getWinSize());
    return 2;
}

int MainLoop_getViewName(lua_State* L) {
    MainLoop* self = loopSelf(L, "getViewName");
    if (self == nullptr) {
        return 0;
    }
    GlSurface* view = self->getGlSurface();
    // Without a surface the script gets an empty string and not nil, so it can use the result as a
    // string without testing it.
    const std::string name = view != nullptr ? view->getViewName() : std::string();
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int MainLoop_getAnimationInterval(lua_State* L) {
    MainLoop* self = loopSelf(L, "getAnimationInterval");
    if (self == nullptr) {
        return 0;
    }
    lua_pushnumber(L, static_cast<lua_Number>(self->getAnimationInterval()));
    return 1;
}

int MainLoop_getDeltaTime(lua_State* L) {
    MainLoop* self = loopSelf(L, "getDeltaTime");
    if (self == nullptr) {
        return 0;
    }
    lua_pushnumber(L, static_cast<lua_Number>(self->getDeltaTime()));
    return 1;
}

int MainLoop_getFrameCount(lua_State* L) {
    MainLoop* self = loopSelf(L, "getFrameCount");
    if (self == nullptr) {
        return 0;
    }
    lua_pushnumber(L, static_cast<lua_Number>(self->getFrameCount()));
    return 1;
}

int MainLoop_getRunningScene(lua_State* L) {
    // self is only validated here; the scene itself comes from the SceneRunner singleton, and
    // asking for it does not install the runner.
    if (loopSelf(L, "getRunningScene") == nullptr) {
        return 0;
    }
    ScriptEngine::getInstance().pushObject(L, SceneRunner::getInstance().getRunningScene(),
                                           "engine.Scene");
    return 1;
}

// runWithScene and replaceScene: the scene runner draws into the main loop from now on.
int changeScene(lua_State* L, const char* function, bool replace) {
    ArgCheck check(L, function);
    if (!check.instance(kMainLoop).instance("engine.Scene").done()) {
        return check.raise();
    }
    // Both pointers are tested before anything changes, so an invalid self or scene raises without
    // installing the runner or disturbing the current scene.
    if (serviceAt<MainLoop>(L, 1) == nullptr) {
        return raiseInvalidSelf(L, function);
    }
    auto* scene = objectAt<Scene>(L, 2);
    if (scene == nullptr) {
        return raiseError(L, "invalid 'scene' in function '%s'", function);
    }
    // Comes before either scene call so that the runner is already attached to the main loop when
    // it receives a script's first scene.
    ensureSceneRunnerInstalled();
    if (replace) {
        SceneRunner::getInstance().replaceScene(scene);
    } else {
        SceneRunner::getInstance().runWithScene(scene);
    }
    return 0;
}

int MainLoop_runWithScene(lua_State* L) {
    return changeScene(L, "runWithScene", false);
}

int MainLoop_replaceScene(lua_State* L) {
    return changeScene(L, "replaceScene", true);
}

// --- Scheduler -------------------------------------------------------------------------

int Scheduler_schedule(lua_State* L) {
    ArgCheck check(L, "schedule");
    if (!check.classTable("engine.Scheduler").function().number(true).done()) {
        return check.raise();
    }
    // Index 1 is the class table, 2 the function and 3 the optional interval.
    // Scheduler:schedule(f) leaves the top at 2 and gets 0.0; Scheduler:schedule(f, 0.5) leaves it
    // at 3 and gets 0.5.
    const float interval = lua_gettop(L) >= 3 ? toFloat(L, 3) : 0.0f;
    std::shared_ptr<ScriptHandler> handler = ScriptHandler::take(L, 2);
    Scheduler& scheduler = MainLoop::getInstance().getScheduler();
    // The closure shares ownership of the handler. When the scheduler destroys its last copy, the
    // ScriptHandler destructor takes the Lua function out of the handler table.
    const Scheduler::Id id = scheduler.schedule(
        [handler](float dt) {
            // Arguments go on the handler's main state, not on the captured call's L, which may be
            // a coroutine long finished when the callback fires. A null state means the handler is
            // stale, so nothing is pushed. The count given to call must equal the number of
            // pushes.
            if (lua_State* S = handler->state()) {
                lua_pushnumber(S, static_cast<lua_Number>(dt));
                handler->call(1);
            }
        },
        &kScriptTarget, interval);
    // Without this entry unschedule would ignore the id and forgetScriptCallbacks would leave the
    // callback running.
    scriptSchedules().insert(id);
    lua_pushnumber(L, static_cast<lua_Number>(id));
    return 1;
}

int Scheduler_unschedule(lua_State* L) {
    ArgCheck check(L, "unschedule");
    if (!check.classTable("engine.Scheduler").number().done()) {
        return check.raise();
    }
    const uint64_t id = toId(L, 2);
    // Erasing doubles as the permission test: an id that belongs to native code, a 0 from toId or
    // an id already stopped is not in the set, and the call does nothing. Unscheduling 7 twice
    // reaches the scheduler only the first time.
    if (scriptSchedules().erase(id) != 0) {
        MainLoop::getInstance().getScheduler().unschedule(id);  // drops the handler with it
    }
    return 0;
}

// --- CustomEvents ----------------------------------------------------------------------

int CustomEvents_addListener(lua_State* L) {
    ArgCheck check(L, "addListener");
    if (!check.classTable("engine.CustomEvents").string().function().done()) {
        return check.raise();
    }
    size_t length = 0;
    // The name is copied with its explicit length, so embedded zero bytes are kept and the
    // listener does not depend on Lua keeping the argument alive.
    const char* name = lua_tolstring(L, 2, &length);
    std::shared_ptr<ScriptHandler> handler = ScriptHandler::take(L, 3);
    const CustomEvents::Id id = MainLoop::getInstance().getEventDispatcher().addListener(
        std::string(name, length), [handler](const std::string& event, void* /*userData*/) {
            // Follows the same rule as the schedule callback: test the state, push on it, then
            // call with the matching count. The script sees only the event name; the user data is
            // not passed on.
            if (lua_State* S = handler->state()) {
                lua_pushlstring(S, event.data(), event.size());
                handler->call(1);
            }
        });
    scriptListeners().insert(id);
    lua_pushnumber(L, static_cast<lua_Number>(id));
    return 1;
}

int CustomEvents_removeListener(lua_State* L) {
    ArgCheck check(L, "removeListener");
    if (!check.classTable("engine.CustomEvents").number().done()) {
        return check.raise();
    }
    const uint64_t id = toId(L, 2);
    // Checked against the listener set alone, so the id of a schedule has no effect here unless a
    // script's listener happens to have the same number.
    if (scriptListeners().erase(id) != 0) {
        MainLoop::getInstance().getEventDispatcher().removeListener(id);
    }
    return 0;
}

int CustomEvents_dispatch(lua_State* L) {
    ArgCheck check(L, "dispatch");
    if (!check.classTable("engine.CustomEvents").string().done()) {
        return check.raise();
    }
    size_t length = 0;
    const char* name = lua_tolstring(L, 2, &length);
    // A script can send only a name, with no user data. The dispatcher's return value goes back to
    // the script as a number.
    const size_t called =
        MainLoop::getInstance().getEventDispatcher().dispatch(std::string(name, length));
    lua_pushnumber(L, static_cast<lua_Number>(called));
    return 1;
}

// --- FileSearch ------------------------------------------------------------------------

int FileSearch_getInstance(lua_State* L) {
    ArgCheck check(L, "getInstance");
    if (!check.classTable(kFileSearch).done()) {
        return check.raise();
    }
    tolua_pushusertype(L, &FileSearch::getInstance(), kFileSearch);
    return 1;
}

// Checks self and `strings` string arguments; the service, or null after raising.
FileSearch* searchSelf(lua_State* L, const char* function, int strings) {
    ArgCheck check(L, function);
    check.instance(kFileSearch);
    // Adds one string check per expected argument after self: with 1 the call must be self and a
    // string at index 2, with 0 self alone. Callers read index 2 relying on this.
    for (int i = 0; i < strings; ++i) {
        check.string();
    }
    if (!check.done()) {
        check.raise();
        return nullptr;
    }
    auto* self = serviceAt<FileSearch>(L, 1);
    if (self == nullptr) {
        raiseInvalidSelf(L, function);
    }
    return self;
}

std::string stringAt(lua_State* L, int index) {
    size_t length = 0;
    // The value must already be known to be a string: lua_tolstring gives null for nil or a table,
    // and a std::string cannot be built from null.
    const char* text = lua_tolstring(L, index, &length);
    return std::string(text, length);
}

void pushString(lua_State* L, const std::string& text) {
    lua_pushlstring(L, text.data(), text.size());
}

int FileSearch_getWritablePath(lua_State* L) {
    FileSearch* self = searchSelf(L, "getWritablePath", 0);
    if (self == nullptr) {
        return 0;
    }
    pushString(L, self->getWritablePath());
    return 1;
}

int FileSearch_fullPathForFilename(lua_State* L) {
    FileSearch* self = searchSelf(L, "fullPathForFilename", 1);
    if (self == nullptr) {
        return 0;
    }
    pushString(L, self->fullPathForFilename(stringAt(L, 2)));
    return 1;
}

int FileSearch_isFileExist(lua_State* L) {
    FileSearch* self = searchSelf(L, "isFileExist", 1);
    if (self == nullptr) {
        return 0;
    }
    lua_pushboolean(L, self->isFileExist(stringAt(L, 2)) ? 1 : 0);
    return 1;
}

int FileSearch_getStringFromFile(lua_State* L) {
    FileSearch* self = searchSelf(L, "getStringFromFile", 1);
    if (self == nullptr) {
        return 0;
    }
    pushString(L, self->getStringFromFile(stringAt(L, 2)));
    return 1;
}

int FileSearch_getSearchPaths(lua_State* L) {
    FileSearch* self = searchSelf(L, "getSearchPaths", 0);
    if (self == nullptr) {
        return 0;
    }
    const auto& paths = self->getSearchPaths();
    lua_createtable(L, static_cast<int>(paths.size()), 0);
    for (size_t i = 0; i < paths.size(); ++i) {
        pushString(L, paths[i]);
        // lua_rawseti pops the string and stores it in the table just below it, at -2. Lua arrays
        // start at 1, so paths[0] goes to key 1; with no paths the script gets an empty table.
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

}  // namespace

// Calls the native services directly, because going through the script bindings would erase from
// the set being walked and invalidate the loop's iterator. Handlers released here leave the script
// engine's table while their generation is current; after startGeneration they are dropped without
// touching it.
void forgetScriptCallbacks() {
    Scheduler& scheduler = MainLoop::getInstance().getScheduler();
    for (Scheduler::Id id : scriptSchedules()) {
        scheduler.unschedule(id);
    }
    scriptSchedules().clear();
    CustomEvents& events = MainLoop::getInstance().getEventDispatcher();
    for (CustomEvents::Id id : scriptListeners()) {
        events.removeListener(id);
    }
    scriptListeners().clear();
}

void registerServiceBindings(lua_State* L) {
    // Functions go into the table on top of the Lua stack, so the caller must have the enclosing
    // module open when this runs.
    tolua_function(L, "quit", quit);

    // The type name must be the one getInstance pushes and the self checks expect. The null
    // collector means Lua never deletes the native object behind the userdata.
    tolua_cclass(L, "MainLoop", kMainLoop, "", nullptr);
    // Pushes the class table, and tolua_endmodule pops it again; an unmatched pair would send
    // later registrations into the wrong table.
    tolua_beginmodule(L, "MainLoop");
    tolua_function(L, "getInstance", MainLoop_getInstance);
    tolua_function(L, "getFrameSize", MainLoop_getFrameSize);
    tolua_function(L, "getViewName", MainLoop_getViewName);
    tolua_function(L, "getWinSize", MainLoop_getWinSize);
    tolua_function(L, "getAnimationInterval", MainLoop_getAnimationInterval);
    tolua_function(L, "getDeltaTime", MainLoop_getDeltaTime);
    tolua_function(L, "getFrameCount", MainLoop_getFrameCount);
    tolua_function(L, "getRunningScene", MainLoop_getRunningScene);
    tolua_function(L, "runWithScene", MainLoop_runWithScene);
    tolua_function(L, "replaceScene", MainLoop_replaceScene);
    tolua_endmodule(L);

    // Scheduler and CustomEvents have no getInstance: their functions take the class table itself
    // as first argument and find the service through the main loop.
    tolua_cclass(L, "Scheduler", "engine.Scheduler", "", nullptr);
    tolua_beginmodule(L, "Scheduler");
    tolua_function(L, "schedule", Scheduler_schedule);
    tolua_function(L, "unschedule", Scheduler_unschedule);
    tolua_endmodule(L);

    tolua_cclass(L, "CustomEvents", "engine.CustomEvents", "", nullptr);
    tolua_beginmodule(L, "CustomEvents");
    tolua_function(L, "addListener", CustomEvents_addListener);
    tolua_function(L, "removeListener", CustomEvents_removeListener);
    tolua_function(L, "dispatch", CustomEvents_dispatch);
    tolua_endmodule(L);

    tolua_cclass(L, "FileSearch", kFileSearch, "", nullptr);
    tolua_beginmodule(L, "FileSearch");
    tolua_function(L, "getInstance", FileSearch_getInstance);
    tolua_function(L, "getWritablePath", FileSearch_getWritablePath);
    tolua_function(L, "fullPathForFilename", FileSearch_fullPathForFilename);
    tolua_function(L, "isFileExist", FileSearch_isFileExist);
    tolua_function(L, "getStringFromFile", FileSearch_getStringFromFile);
    tolua_function(L, "getSearchPaths", FileSearch_getSearchPaths);
    tolua_endmodule(L);
}

}  // namespace engine::lua
