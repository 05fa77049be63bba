#pragma once

#include <string>

struct lua_State;

namespace zelframe {

namespace sdk {

/// How every bridge multiplexer reads its arguments from the Lua stack.
class LuaArgs {
public:
    /// Numbers and numeric strings, cut toward zero (saturated to the int range); 0 for
    /// anything else, NaN and absent indexes.
    static int integer(lua_State* L, int index);
    /// Lua truth: only nil, false and absent indexes are false.
    static bool boolean(lua_State* L, int index);
    /// Numbers and numeric strings; 0 for anything else.
    static double number(lua_State* L, int index);
    /// Strings as they are (embedded NULs kept), numbers as their decimal text; "" for nil,
    /// absent and every other type. The stack is left unchanged.
    static std::string text(lua_State* L, int index);
    /// Whether the index lies within the call's arguments (a nil there counts).
    static bool present(lua_State* L, int index);
};

}  // namespace sdk

}  // namespace zelframe
