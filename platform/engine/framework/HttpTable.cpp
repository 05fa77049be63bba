// engine.Http: the scripts' HTTP requests on the engine's HTTP client.
#include "engine/framework/HttpTable.h"

#include <tolua++.h>
#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "engine/core/MainLoop.h"
#include "engine/files/FileSearch.h"
#include "engine/http/HttpClient.h"
#include "engine/lua/ArgCheck.h"
#include "engine/lua/ClassBinding.h"
#include "engine/lua/ScriptHandler.h"
#include "zel/build_settings.h"

namespace {

// Lets Lua scripts start and cancel HTTP requests. A call to request checks its arguments,
// startRequest turns the options table into an engine::HttpRequest with two optional script
// callbacks, and the shared client returns an id that goes back to the script inside a handle. The
// client reports through closures that push their values on the handler's Lua state and call the
// script function. Reading the options and raising errors are separate steps, joined by a plain
// character buffer.
constexpr const char* kHttp = "engine.Http";
constexpr const char* kHandle = "engine.HttpRequest";

using engine::lua::ScriptHandler;

/// What a script holds of one request.
struct HttpHandle {
    // Only the id is held, so collecting the handle frees this small object and does not cancel
    // the request.
    engine::HttpClient::Id id;
};

engine::HttpClient& scriptHttp() {
    // One client serves all scripts and is built on first use. Start and cancel must use the same
    // one, since an id means something only to the client that issued it.
    static engine::HttpClient client(
        [](std::function<void()> fn) {
            engine::MainLoop::getInstance().getScheduler().performFunctionInMainThread(
                std::move(fn));
        },
        ZEL_HTTP_MAX_BYTES);
    return client;
}

// Fills `failure` with the error text for a bad field; false, for the caller to raise.
bool badField(lua_State* L, const char* field, char* failure, size_t size) {
    std::snprintf(failure, size, "invalid '%s' in function '%s'", field,
                  engine::lua::functionName(L));
    return false;
}

// Field `name` of the table at 2 as text; false when it is there and is not text.
bool textField(lua_State* L, const char* name, std::string* out) {
    lua_getfield(L, 2, name);
    // The field readers pop what they pushed, so the stack is as before on return. A nil field
    // succeeds and leaves the output at its default.
    const int type = lua_type(L, -1);
    bool ok = type == LUA_TNIL;
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        size_t length = 0;
        // A number is converted in place, but only in the copy on the stack, so the script's table
        // keeps its number. The explicit length preserves zero bytes in a body.
        const char* text = lua_tolstring(L, -1, &length);
        out->assign(text, length);
        ok = true;
    }
    lua_pop(L, 1);
    return ok;
}

// Field `name` as a handler; false when it is there and is not a function.
bool functionField(lua_State* L, const char* name, std::shared_ptr<ScriptHandler>* out) {
    lua_getfield(L, 2, name);
    const int type = lua_type(L, -1);
    if (type == LUA_TFUNCTION) {
        *out = ScriptHandler::take(L, lua_gettop(L));
    }
    lua_pop(L, 1);
    // A missing function leaves the pointer null, which the closures in startRequest test before
    // calling.
    return type == LUA_TNIL || type == LUA_TFUNCTION;
}

// The headers table: text names to text values.
bool headersField(lua_State* L, engine::HttpHeaders* out) {
    lua_getfield(L, 2, "headers");
    const int type = lua_type(L, -1);
    bool ok = type == LUA_TNIL;
    if (type == LUA_TTABLE) {
        ok = true;
        lua_pushnil(L);
        // Each round must leave exactly the key on top, because lua_next uses it to find the next
        // pair. A bad entry only clears the flag and the walk runs to its end, where lua_next has
        // popped the last key.
        while (lua_next(L, -2) != 0) {
            if (lua_type(L, -2) != LUA_TSTRING ||
                (lua_type(L, -1) != LUA_TSTRING && lua_type(L, -1) != LUA_TNUMBER)) {
                ok = false;
            } else {
                lua_pushvalue(L, -1);  // lua_tolstring must not turn the key into a number
                // With the copy on top, the value is at -2 and the key at -3.
                out->emplace_back(lua_tostring(L, -3), lua_tostring(L, -1));
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
        std::sort(out->begin(), out->end());  // table order is arbitrary; send a stable one
    }
    lua_pop(L, 1);
    return ok;
}

void pushHeaders(lua_State* L, const engine::HttpHeaders& headers) {
    lua_createtable(L, 0, static_cast<int>(headers.size()));
    for (const auto& header : headers) {
        lua_getfield(L, -1, header.first.c_str());
        std::string value = header.second;
        // The first time a name appears the field is nil, so the value is stored as it is. Two
        // headers "x" with values "a" and "b" end up as one field "a, b", in the order received.
        if (lua_isstring(L, -1)) {
            value = std::string(lua_tostring(L, -1)) + ", " + value;  // repeated header
        }
        lua_pop(L, 1);
        lua_pushlstring(L, value.data(), value.size());
        lua_setfield(L, -2, header.first.c_str());
    }
}

// Reads the table at 2 and starts the request, pushing its handle; false with `failure` set
// instead. Kept apart from the raise, so that no C++ object is alive when Lua unwinds.
bool startRequest(lua_State* L, char* failure, size_t size) {
    engine::HttpRequest r;
    std::shared_ptr<ScriptHandler> onProgress;
    std::shared_ptr<ScriptHandler> onDone;
    // An absent url leaves the string empty, so absent and empty are refused by the same test.
    if (!textField(L, "url", &r.url) || r.url.empty()) {
        return badField(L, "url", failure, size);
    }
    if (!textField(L, "method", &r.method)) {
        return badField(L, "method", failure, size);
    }
    // The lambda takes unsigned char because toupper is undefined for negative values, which a
    // plain char may hold. "post" becomes "POST".
    std::transform(r.method.begin(), r.method.end(), r.method.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (!textField(L, "body", &r.body)) {
        return badField(L, "body", failure, size);
    }
    if (!textField(L, "file", &r.file)) {
        return badField(L, "file", failure, size);
    }
    // A relative name is joined to the writable path, an absolute one is kept, and an empty one
    // stays empty.
    if (!r.file.empty() && r.file[0] != '/') {
        r.file = engine::FileSearch::getInstance().getWritablePath() + r.file;
    }
    if (!headersField(L, &r.headers)) {
        return badField(L, "headers", failure, size);
    }
    lua_getfield(L, 2, "timeout");
    const int timeoutType = lua_type(L, -1);
    r.timeoutSec = timeoutType == LUA_TNUMBER ? lua_tonumber(L, -1) : 0.0;
    lua_pop(L, 1);
    // Writing the test as !(x > 0.0) refuses NaN along with zero and negative numbers. An absent
    // timeout reaches the client as 0.0, a value scripts cannot pass themselves.
    if ((timeoutType != LUA_TNIL && timeoutType != LUA_TNUMBER) ||
        (timeoutType == LUA_TNUMBER && !(r.timeoutSec > 0.0))) {
        return badField(L, "timeout", failure, size);
    }
    if (!functionField(L, "onProgress", &onProgress)) {
        return badField(L, "onProgress", failure, size);
    }
    if (!functionField(L, "onDone", &onDone)) {
        return badField(L, "onDone", failure, size);
    }
    std::string problem;
    // The closures share ownership of the handlers, so the script functions stay referenced for as
    // long as the client keeps the closures.
    const engine::HttpClient::Id id = scriptHttp().start(
        std::move(r),
        [onProgress](uint64_t done, uint64_t total) {
            lua_State* S = onProgress ? onProgress->state() : nullptr;
            // Without a handler or a Lua state the event is dropped. Otherwise the number given to
            // call must match the values pushed just before it.
            if (S != nullptr) {
                lua_pushnumber(S, static_cast<lua_Number>(done));
                lua_pushnumber(S, static_cast<lua_Number>(total));
                onProgress->call(2);
            }
        },
        [onDone](const engine::HttpResponse& response) {
            lua_State* S = onDone ? onDone->state() : nullptr;
            if (S != nullptr) {
                lua_pushinteger(S, response.status);
                lua_pushlstring(S, response.body.data(), response.body.size());
                pushHeaders(S, response.headers);
                onDone->call(3);
            }
        },
        &problem);
    // Id 0 means the client did not start the request. Its explanation is copied into the caller's
    // buffer because the string dies with this function.
    if (id == 0) {
        std::snprintf(failure, size, "invalid request in function '%s': %s",
                      engine::lua::functionName(L), problem.c_str());
        return false;
    }
    // Lua owns the handle from here on, and collectHandle deletes it when the collector takes it.
    tolua_pushusertype_and_takeownership(L, new HttpHandle{id}, kHandle);
    return true;
}

int request(lua_State* L) {
    tolua_Error err{};
    if (!engine::lua::isClass(L, 1, kHttp, &err) || !tolua_istable(L, 2, 0, &err) ||
        !engine::lua::isEnd(L, 3, &err)) {
        return engine::lua::argumentError(L, &err);
    }
    // The error text outlives startRequest in this array; anything beyond 511 characters is cut
    // off.
    char failure[512] = "";
    if (!startRequest(L, failure, sizeof failure)) {
        return engine::lua::raiseError(L, "%s", failure);
    }
    return 1;
}

int cancel(lua_State* L) {
    engine::lua::ArgCheck check(L);
    if (!check.instance(kHandle).done()) {
        return check.raise();
    }
    auto* handle = engine::lua::serviceAt<HttpHandle>(L, 1);
    // A null handle gives false without asking the client.
    lua_pushboolean(L, handle != nullptr && scriptHttp().cancel(handle->id) ? 1 : 0);
    return 1;
}

int collectHandle(lua_State* L) {
    delete static_cast<HttpHandle*>(tolua_tousertype(L, 1, nullptr));
    return 0;
}

}  // namespace

void registerHttpTable(lua_State* L) {
    tolua_open(L);
    // Both type names are registered before the classes that use them. The handle's name must be
    // the same here, when startRequest pushes a handle and when cancel checks one.
    tolua_usertype(L, kHttp);
    tolua_usertype(L, kHandle);
    engine::lua::openModule(L, "engine");
    engine::lua::addClass(L, "Http", kHttp, nullptr, {{"request", request}});
    // Only the handle type gets a collector, since engine.Http is used as a bare table and has no
    // instances to free.
    engine::lua::addClass(L, "HttpRequest", kHandle, collectHandle, {{"cancel", cancel}});
    engine::lua::closeModule(L, "engine");
}
