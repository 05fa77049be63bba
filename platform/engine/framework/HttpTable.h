#pragma once

struct lua_State;

/// Registers `engine.Http` and the handle type `engine.HttpRequest`:
///   engine.Http:request{url=, method=, headers=, body=, timeout=, file=, onProgress=, onDone=}
///     -> handle. url is required; method defaults to GET (POST with a body) and is taken in
///     upper case; headers is a table of name = value; timeout is the whole request's limit in
///     seconds (default 60); file (relative names under the writable path) receives a 2xx body,
///     written under a temporary name and renamed once complete. onProgress(done, total) and
///     onDone(status, body_or_path, headers) run on the main thread in the frame after the
///     event; total is 0 while unknown; headers has lower-case names. A failure gives status 0
///     and a text "<what>: <detail>" (resolve, connect, timeout, TLS, size, ...).
///   handle:cancel() -> true when the request was running: onDone(0, "cancelled", {}) runs
///     before it returns, and nothing of the request afterwards.
/// The functions of a finished or cancelled request are released. Wrong arguments raise
/// "#ferror in function 'request'." or "invalid '<field>' in function 'request'".
void registerHttpTable(lua_State* L);
