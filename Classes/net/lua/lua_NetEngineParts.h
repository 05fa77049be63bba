#pragma once

// The classes of the NetEngine binding, one registration each (LiquidParticle's is the liquid
// node's, in its own lua/ folder). Each runs inside the open global module, after every type
// name was declared.

#include "liquidfun/lua/lua_LiquidParticle.h"

struct lua_State;

namespace zelframe::netbinding {

/// Script type names the binding declares.
constexpr const char* kTools = "Tools";
constexpr const char* kUtf8ToGb2312 = "Utf8ToGb2312";
constexpr const char* kGb2312ToUtf8 = "Gb2312ToUtf8";
constexpr const char* kUnicodeToGb2312 = "UnicodeToGb2312";
constexpr const char* kCNetEngine = "CNetEngine";
/// The engine's reference-counted base type, under its native name.
constexpr const char* kRefCountedBase = "engine::RefCounted";

/// Tools: the clock and the string cipher (static functions only).
void registerTools(lua_State* L);
/// Utf8ToGb2312, Gb2312ToUtf8 and UnicodeToGb2312, in that order.
void registerConverters(lua_State* L);
/// CNetEngine: its constants, then its functions.
void registerNetEngine(lua_State* L);

}  // namespace zelframe::netbinding
