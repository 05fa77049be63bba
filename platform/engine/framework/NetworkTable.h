#pragma once

struct lua_State;

/// Registers `engine.Network` (tolua++ type "engine.Network"), static functions called with
/// the colon on the table:
///   getStatus() -> "none" | "wifi" | "mobile", asked of the Java activity on every call;
///   isReachable(host) -> the last answer for host (true/false), nil before the first, and
///     starts a check; isReachable(host, fn) -> nothing, fn(ok) runs on the main thread in a
///     later frame. host is "name", "name:port" (the port must also accept a connection) or
///     "[v6]:port". Neither form waits for the network.
/// Wrong arguments raise "#ferror in function '<name>'.". Part of the framework's extra
/// package registered during launch; the module "engine" must exist.
void registerNetworkTable(lua_State* L);
