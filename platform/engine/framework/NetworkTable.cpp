// engine.Network: the network status the Java activity reports, and reachability checks.
#include "engine/framework/NetworkTable.h"

#include <tolua++.h>
#include <lua.hpp>

#include <string>

#include "engine/core/MainLoop.h"
#include "engine/jni/Device.h"
#include "engine/lua/ArgCheck.h"
#include "engine/lua/ClassBinding.h"
#include "engine/lua/ScriptHandler.h"
#include "engine/network/Reachability.h"

namespace {

// Gives Lua scripts the current network status and reachability checks. Status is a direct
// question to engine::Device. Reachability goes through one shared checker in two forms: with a
// function the answer arrives later through that function, without one the call returns the last
// known answer and starts a new check.
constexpr const char* kNetwork = "engine.Network";

engine::Reachability& scriptReachability() {
    // The checker must outlive the calls, because the form without a function returns what earlier
    // checks left in it.
    static engine::Reachability reachability([](std::function<void()> fn) {
        engine::MainLoop::getInstance().getScheduler().performFunctionInMainThread(std::move(fn));
    });
    return reachability;
}

int getStatus(lua_State* L) {
    engine::lua::ArgCheck check(L);
    if (!check.classTable(kNetwork).done()) {
        return check.raise();
    }
    const std::string status = engine::Device::getNetworkStatus();
    lua_pushlstring(L, status.data(), status.size());
    return 1;
}

int isReachable(lua_State* L) {
    engine::lua::ArgCheck check(L);
    check.classTable(kNetwork).string();
    // Counting the arguments means an explicit nil in third place is also checked as a function,
    // not treated as absent.
    const bool withCallback = lua_gettop(L) >= 3;
    if (withCallback) {
        check.function();
    }
    if (!check.done()) {
        return check.raise();
    }
    size_t length = 0;
    const char* text = lua_tolstring(L, 2, &length);
    const std::string target(text, length);
    engine::Reachability& reachability = scriptReachability();
    if (withCallback) {
        std::shared_ptr<engine::lua::ScriptHandler> handler =
            engine::lua::ScriptHandler::take(L, 3);
        // Capturing the handler keeps the script function referenced until the checker drops this
        // closure.
        reachability.check(target, [handler](bool ok) {
            if (lua_State* S = handler->state()) {
                lua_pushboolean(S, ok ? 1 : 0);
                handler->call(1);
            }
        });
        return 0;
    }
    // Read before the new check starts, so the result comes from an earlier one. A script that
    // polls may get nil first and true on a later call.
    const std::optional<bool> known = reachability.lastAnswer(target);
    reachability.check(target, nullptr);
    if (known.has_value()) {
        lua_pushboolean(L, *known ? 1 : 0);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

}  // namespace

void registerNetworkTable(lua_State* L) {
    tolua_open(L);
    tolua_usertype(L, kNetwork);
    engine::lua::openModule(L, "engine");
    engine::lua::addClass(L, "Network", kNetwork, nullptr,
                          {{"getStatus", getStatus}, {"isReachable", isReachable}});
    engine::lua::closeModule(L, "engine");
}
