#pragma once

struct lua_State;

/// Registers the device table `Native` in the current module: `Native:hasNotchInScreen()`
/// (boolean) and `Native:getNotchSize()` ({width, height}), both asked of the Java activity.
void registerDeviceTable(lua_State* L);
