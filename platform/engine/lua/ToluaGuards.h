#pragma once

struct lua_State;

namespace engine::lua {

/// Replaces three functions of tolua++'s `tolua` table, which would otherwise let a script
/// free or mistype engine objects:
///   tolua.takeownership(object) raises "invalid 'object' in function 'takeownership': ..."
///     for an engine object and for one whose class has no collector (tolua++ would free()
///     it); other userdata as before; anything but a live userdata gives false;
///   tolua.releaseownership(object) hands the collector's reference of an engine object made
///     with new to the scripts, for release() to drop (anything but a live userdata gives false);
///   tolua.cast(value, type) returns value itself when it already is a `type`, an engine
///     object as a registered class it is an instance of, and nil for any other cast.
///   tolua.setpeer(object, peer) raises unless given a userdata and a table or nil,
///   tolua.getpeer(value) is nil for anything but a userdata, and tolua.inherit(table,
///     object) raises unless its first argument is a table.
/// Does nothing when the state has no `tolua` table.
void guardToluaFunctions(lua_State* L);

}  // namespace engine::lua
