// The fixture of the NetEngine binding tests: a script engine with the binding registered.
#include "NetBindFixture.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <netdb.h>

#include <chrono>
#include <thread>

#include "engine/core/MainLoop.h"
#include "engine/script/ScriptEngine.h"
#include "net/CharsetConverter.h"
#include "net/Gb2312ToUtf8.h"
#include "net/UnicodeToGb2312.h"
#include "net/Utf8ToGb2312.h"
#include "net/lua/lua_NetEngine.h"
#include "net/net_engine.h"

namespace zeltest {
namespace {

using zelframe::CharsetConverter;
using zelframe::Gb2312ToUtf8;
using zelframe::UnicodeToGb2312;
using zelframe::Utf8ToGb2312;

// Points at the running fixture's errors list, because the plain Lua C functions below receive no
// fixture pointer. It is set in SetUp and nulled in TearDown, and reportedErrors dereferences it
// without a check, so that function may only run between the two.
std::vector<std::string>* g_errors = nullptr;
// Null until a script first calls start_server, and null again after TearDown. The functions that
// use it treat null as "no server" and do not fail.
std::unique_ptr<zelserver::GameServer> g_server;

void frame() {
    engine::MainLoop::getInstance().mainLoop();
}

// A count of zero or less runs no frame.
int runFrames(lua_State* L) {
    const lua_Integer frames = luaL_checkinteger(L, 1);
    for (lua_Integer i = 0; i < frames; ++i) {
        frame();
    }
    return 0;
}

// Frames 2 ms apart until fn() is true or the time is up; whether it became true.
int waitFrames(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const auto limit = std::chrono::milliseconds(luaL_optinteger(L, 2, 20000));
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // lua_call consumes the function it calls, so a copy is pushed and the original stays at
        // index 1 for the next round. An error raised by fn is not caught here and ends the wait.
        lua_pushvalue(L, 1);
        lua_call(L, 0, 1);
        const bool done = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        // The result of fn is looked at before the clock matters, so a condition that comes true
        // on the last round still returns true. With a limit of 0, fn is tested once and no frame
        // runs.
        if (done || std::chrono::steady_clock::now() >= end) {
            lua_pushboolean(L, done ? 1 : 0);
            return 1;
        }
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int liveConverters(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(CharsetConverter::liveCount()));
    return 1;
}

// The native object behind a converter userdata, as a light userdata.
int converterPointer(lua_State* L) {
    luaL_checktype(L, 1, LUA_TUSERDATA);
    // The userdata block holds one pointer to the native object, the same layout nullInstance
    // builds. The type check above rejects a light userdata, which has no such block to read.
    lua_pushlightuserdata(L, *static_cast<void**>(lua_touserdata(L, 1)));
    return 1;
}

// Deleting through a void pointer would run no destructor, so Converter must be the type the
// object was created as.
template <typename Converter>
void destroy(void* pointer) {
    delete static_cast<Converter*>(pointer);
}

// Deletes a converter that scripts lost (made with new and never deleted).
int freeConverter(lua_State* L) {
    const std::string type = luaL_checkstring(L, 1);
    luaL_checktype(L, 2, LUA_TLIGHTUSERDATA);
    void* pointer = lua_touserdata(L, 2);
    // A light userdata carries only an address, so the script has to name the type to delete. An
    // unknown name raises an error and deletes nothing. After a delete the address is dead:
    // neither it nor a userdata still holding it may be used again.
    if (type == "Utf8ToGb2312") {
        destroy<Utf8ToGb2312>(pointer);
    } else if (type == "Gb2312ToUtf8") {
        destroy<Gb2312ToUtf8>(pointer);
    } else if (type == "UnicodeToGb2312") {
        destroy<UnicodeToGb2312>(pointer);
    } else {
        return luaL_error(L, "free_converter: no converter type %s", type.c_str());
    }
    return 0;
}

// Builds a userdata that carries the metatable of the named type but holds a null pointer, so a
// script can hand a binding an instance with no object behind it.
int nullInstance(lua_State* L) {
    const char* type = luaL_checkstring(L, 1);
    *static_cast<void**>(lua_newuserdata(L, sizeof(void*))) = nullptr;
    luaL_getmetatable(L, type);
    // An unregistered name yields nil, and lua_setmetatable would accept nil and leave a userdata
    // of no type, so this has to be checked first.
    if (lua_isnil(L, -1)) {
        return luaL_error(L, "null_instance: no type %s", type);
    }
    lua_setmetatable(L, -2);
    return 1;
}

// Repeated calls within a test share one server and return the same host and port.
int startServer(lua_State* L) {
    if (!g_server) {
        g_server = std::make_unique<zelserver::GameServer>();
        std::string error;
        if (!g_server->start(&error)) {
            // Dropped on failure, so that a later call tries again and does not return the port of
            // a server that never started.
            g_server.reset();
            return luaL_error(L, "start_server: %s", error.c_str());
        }
    }
    lua_pushstring(L, "127.0.0.1");
    lua_pushinteger(L, g_server->port());
    return 2;
}

int serverPackets(lua_State* L) {
    lua_newtable(L);
    if (!g_server) {
        return 1;
    }
    int n = 0;
    for (const zelserver::ReceivedPacket& p : g_server->packets()) {
        lua_createtable(L, 0, 4);
        lua_pushinteger(L, p.type);
        lua_setfield(L, -2, "type");
        lua_pushinteger(L, p.length);
        lua_setfield(L, -2, "length");
        lua_pushinteger(L, p.extra);
        lua_setfield(L, -2, "extra");
        // Pushed with an explicit size, since a payload may contain zero bytes.
        lua_pushlstring(L, reinterpret_cast<const char*>(p.payload.data()), p.payload.size());
        lua_setfield(L, -2, "payload");
        // Pops the packet's table into the list at the next index, counting from 1 as Lua arrays
        // do.
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

int serverCloseAll(lua_State* /*L*/) {
    if (g_server) {
        g_server->closeAll();
    }
    return 0;
}

// From now until the test ends, host names fail to resolve at once, as a name with no record
// does when the machine's resolver answers quickly.
int failLookups(lua_State* /*L*/) {
    if (zelframe::CNetEngine* net = zelframe::CNetEngine::create()) {
        // Fails without filling in the address arguments. TearDown puts back both this resolver
        // and the lookup limit set below.
        net->setResolver(
            [](const std::string&, sockaddr_storage&, socklen_t&) { return EAI_NONAME; });
        // The answer comes at once; a slow machine must not make it a late one.
        net->setQuickLookupMs(20000);
    }
    return 0;
}

int reportedErrors(lua_State* L) {
    lua_newtable(L);
    int n = 0;
    for (const std::string& text : *g_errors) {
        lua_pushlstring(L, text.data(), text.size());
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

// Header fields little-endian; the length field is the packet's size unless given.
constexpr const char* kPacketHelper = R"(
local function le32(n)
    n = n % 4294967296
    return string.char(n % 256, math.floor(n / 256) % 256, math.floor(n / 65536) % 256,
                       math.floor(n / 16777216) % 256)
end
function net_packet(kind, payload, extra, lengthField)
    payload = payload or ""
    return le32(kind) .. le32(lengthField or 12 + #payload) .. le32(extra or 0) .. payload
end
-- The error text without the position a non-tail call puts in front of it.
local function error_text(fn, level)
    local ok, err = pcall(fn)
    if ok then error("expected an error", level + 1) end
    return (tostring(err):gsub("^[^\n]-:%d+: ", "", 1))
end
-- Expects the binding's argument error of `name`, its detail containing `detail`.
function raises_in(name, detail, fn)
    local err = error_text(fn, 2)
    local head = "error in function '" .. name .. "'."
    if err:sub(1, #head) ~= head or not err:find(detail, 1, true) then
        error(string.format("error %q is not %s with %q", err, head, detail), 2)
    end
end
-- Expects the invalid 'self' error of `name`.
function raises_invalid_self(name, fn)
    local err = error_text(fn, 2)
    local text = "invalid 'self' in function '" .. name .. "'"
    if err ~= text then error(string.format("error %q is not %q", err, text), 2) end
end
function net_header(bytes)
    local function at(i)
        local a, b, c, d = bytes:byte(i, i + 3)
        local v = a + b * 256 + c * 65536 + d * 16777216
        return v >= 2147483648 and v - 4294967296 or v
    end
    return at(1), at(5), at(9)
end
)";

}  // namespace

std::string scriptDir() {
    return ZEL_NETBIND_TEST_DIR;
}

// The pointer is borrowed: g_server keeps ownership, and TearDown destroys the server. Null when
// no script has started one.
zelserver::GameServer* currentServer() {
    return g_server.get();
}

lua_State* NetBindTest::L() {
    return engine::ScriptEngine::getInstance().getLuaState();
}

// A failed ASSERT returns from run() only, so the calling code carries on after it. The message
// shows the latest error the sink collected, if there is one.
void NetBindTest::run(const std::string& code) {
    ASSERT_EQ(engine::ScriptEngine::getInstance().executeString(code), 0)
        << (errors.empty() ? "" : errors.back());
}

void NetBindTest::SetUp() {
    engine::ScriptEngine& script = engine::ScriptEngine::getInstance();
    script.reset();
    g_errors = &errors;
    // The sink captures this fixture, so TearDown must remove it before the fixture is destroyed.
    // It is installed before any script code runs, so errors in the helpers below are collected
    // too.
    script.setErrorSink([this](const std::string& text) { errors.push_back(text); });
    luaopen_NetEngine_luabinding(L());
    // Drops whatever opening the binding left on the stack, so tests start from an empty one.
    lua_settop(L(), 0);
    lua_register(L(), "run_frames", runFrames);
    lua_register(L(), "wait_frames", waitFrames);
    lua_register(L(), "live_converters", liveConverters);
    lua_register(L(), "null_instance", nullInstance);
    lua_register(L(), "converter_pointer", converterPointer);
    lua_register(L(), "free_converter", freeConverter);
    lua_register(L(), "start_server", startServer);
    lua_register(L(), "server_packets", serverPackets);
    lua_register(L(), "server_close_all", serverCloseAll);
    lua_register(L(), "fail_lookups", failLookups);
    lua_register(L(), "reported_errors", reportedErrors);
    // Defines the global packet and error helpers. For example, net_packet(5, "ab") gives 14 bytes
    // whose length field is 12 + 2 = 14, while a fourth argument puts a different length in the
    // header.
    run(kPacketHelper);
    const std::string lib = std::string(ZEL_TEST_SUPPORT_DIR) + "/testlib.lua";
    ASSERT_EQ(luaL_dofile(L(), lib.c_str()), 0) << lua_tostring(L(), -1);
    // Takes the value that testlib.lua returned, which luaL_dofile left on top of the stack, so
    // the library has to return one.
    lua_setglobal(L(), "T");
    // The test directory goes in front of the existing path, so its modules win over others of the
    // same name.
    const std::string path = "package.path = '" + scriptDir() + "/?.lua;' .. package.path";
    run(path);
}

void NetBindTest::TearDown() {
    // The shared engine outlives every test: leave it as the next one expects it.
    if (zelframe::CNetEngine* net = zelframe::CNetEngine::create()) {
        for (int type = 1; type <= 6; ++type) {
            net->unregisterScriptHandler(
                static_cast<zelframe::CNetEngine::NetEngineHandlerType>(type));
        }
        // From here on, settings a test may have changed go back to their defaults; the resolver
        // and the lookup limit are the ones fail_lookups replaces.
        net->SetSingleModeRun(false);
        net->setResolver({});
        net->setQuickLookupMs(zelframe::CNetEngine::kQuickLookupMs);
        net->Stop();
        engine::MainLoop::getInstance().getScheduler().resumeTarget(net);
    }
    if (g_server) {
        g_server->stop();
        // Leaves null behind, so the next test's start_server creates a fresh server without this
        // test's packets.
        g_server.reset();
    }
    engine::ScriptEngine& script = engine::ScriptEngine::getInstance();
    // Removed before the reset, so nothing reported from then on reaches the errors list of a
    // fixture about to be destroyed.
    script.setErrorSink(nullptr);
    script.reset();
    g_errors = nullptr;
}

}  // namespace zeltest
