// The strict argument checks every binding shares.
#include "engine/lua/ArgCheck.h"

#include "engine/lua/ClassBinding.h"

extern "C" {
#include <lauxlib.h>
}

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>

namespace engine::lua {

namespace {

// Deeper than any script calls bindings through C functions; bounds the walk.
constexpr int kMaxPositionLevels = 64;

// Pushes scriptPosition(L) without building a C++ string: raising unwinds this C stack.
void pushScriptPosition(lua_State* L) {
    lua_Debug ar{};
    // Level 0 is the running C function, so the walk starts at its caller. A C function such as
    // pcall reports line -1 and is stepped over: for pcall(f), level 1 is pcall and level 2 the
    // script line.
    for (int level = 1; level <= kMaxPositionLevels && lua_getstack(L, level, &ar) != 0; ++level) {
        if (lua_getinfo(L, "Sl", &ar) != 0 && ar.currentline > 0) {
            lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
            return;
        }
    }
    // A value is pushed even when no line was found, because callers pop or join exactly one.
    lua_pushliteral(L, "");
}

// Whether the value at `index` could be a receiver at all: a class table (tolua++ names it
// "class <type>") or a userdata. Anything else in the first slot means the call left it out.
bool couldBeReceiver(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TUSERDATA) {
        return true;
    }
    if (lua_type(L, index) != LUA_TTABLE) {
        return false;
    }
    const char* name = tolua_typename(L, index);
    // The comparison is finished before the pop, since the name may be collected once it is off
    // the stack.
    const bool isClassTable = name != nullptr && std::strncmp(name, "class ", 6) == 0;
    lua_pop(L, 1);
    return isClassTable;
}

}  // namespace

std::string scriptPosition(lua_State* L) {
    pushScriptPosition(L);
    // Copied before the pop, while the stack still keeps the Lua string alive.
    std::string position = lua_tostring(L, -1);
    lua_pop(L, 1);
    return position;
}

int raiseError(lua_State* L, const char* format, ...) {
    // The position goes below the message so that lua_concat joins them in reading order.
    pushScriptPosition(L);
    va_list args;
    va_start(args, format);
    lua_pushvfstring(L, format, args);
    va_end(args);
    lua_concat(L, 2);
    return lua_error(L);
}

int raiseArgumentError(lua_State* L, const char* function, const tolua_Error& err, bool receiver) {
    const int index = err.index;
    const bool receiverFailed = receiver && index == 1;
    // MoveTo.create(1, 2, 3) puts the number 1 in the first slot, which cannot be a receiver, so
    // the hint about ':' is added.
    const bool receiverMissing = receiverFailed && !couldBeReceiver(L, 1);
    // Slot 3 of a class function is reported as argument #2, since the script did not write the
    // receiver. A failed receiver stays #1.
    const int written = receiver && index > 1 ? index - 1 : index;
    // The type name first: anything pushed before it would stand in for a missing argument.
    if (index >= 1) {
        tolua_typename(L, index);
    } else {
        lua_pushliteral(L, "?");
    }
    // An absolute index, so it still finds the type name after more values are pushed.
    const int provided = lua_gettop(L);
    const char* array = err.array != 0 ? "array of " : "";
    pushScriptPosition(L);
    lua_pushfstring(L, "error in function '%s'.\n     argument #%d is %s'%s'; %s'%s' expected.%s\n",
                    function, written, array, lua_tostring(L, provided), array,
                    err.type != nullptr ? err.type : "?",
                    receiverMissing ? " (did you mean ':'?)" : "");
    lua_concat(L, 2);
    // Takes out the type name, leaving the joined message on top, where lua_error expects it.
    lua_remove(L, provided);
    return lua_error(L);
}

// The qualified name is needed: inside the class, the member functionName hides the free function.
ArgCheck::ArgCheck(lua_State* L) : ArgCheck(L, engine::lua::functionName(L)) {}

void ArgCheck::receiverCheck() {
    // Only a class table or instance check in the first slot marks a receiver. An instance checked
    // later, like the actions of a Sequence, is an ordinary argument and leaves the numbering
    // alone.
    if (next == 1) {
        receiver = true;
    }
}

ArgCheck& ArgCheck::classTable(const char* type) {
    receiverCheck();
    // After a failure the remaining checks are skipped, so that error keeps describing the first
    // one. The other steps follow the same rule.
    if (ok) {
        ok = isClass(state, next, type, &error);
    }
    ++next;
    return *this;
}

ArgCheck& ArgCheck::instance(const char* type, bool optional) {
    receiverCheck();
    if (ok) {
        ok = tolua_isusertype(state, next, type, optional ? 1 : 0, &error) != 0;
    }
    ++next;
    return *this;
}

ArgCheck& ArgCheck::number(bool optional) {
    if (ok) {
        ok = tolua_isnumber(state, next, optional ? 1 : 0, &error) != 0;
    }
    ++next;
    return *this;
}

ArgCheck& ArgCheck::string(bool optional) {
    if (ok) {
        ok = optional ? tolua_isstring(state, next, 1, &error) != 0 : isText(state, next, &error);
    }
    ++next;
    return *this;
}

ArgCheck& ArgCheck::boolean(bool optional) {
    if (ok) {
        ok = optional ? isOptionalBool(state, next, &error) : isBool(state, next, &error);
    }
    ++next;
    return *this;
}

ArgCheck& ArgCheck::function() {
    if (ok) {
        ok = isFunction(state, next, &error);
    }
    ++next;
    return *this;
}

bool ArgCheck::done() {
    if (ok) {
        // Expects next to be one past the last checked slot. RotateBy:create with three numbers
        // checks slots 2 and 3, then fails here on slot 4, reported as argument #3.
        ok = isEnd(state, next, &error);
    }
    return ok;
}

int ArgCheck::raise() {
    return raiseArgumentError(state, functionName, error, receiver);
}

int raiseInvalidSelf(lua_State* L, const char* function) {
    return raiseError(L, "invalid 'self' in function '%s'", function);
}

int toInt(lua_State* L, int index) {
    const double value = std::trunc(static_cast<double>(lua_tonumber(L, index)));
    // Tested first because NaN compares false with both limits and would reach the cast, whose
    // result is then undefined.
    if (std::isnan(value)) {
        return 0;
    }
    // Out-of-range values are caught while still doubles, as casting them is undefined too. So
    // 1e10 gives 2147483647, and -3.9 gives -3.
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}

float toFloat(lua_State* L, int index) {
    return static_cast<float>(lua_tonumber(L, index));
}

}  // namespace engine::lua
