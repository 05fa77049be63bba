// Runs the Lua test scripts of engine.Http and engine.Network inside the real script engine,
// against the update server on loopback; each test function is its own case.
#include <lua.hpp>

#include <chrono>
#include <thread>

#include "engine/core/MainLoop.h"
#include "engine/framework/HttpTable.h"
#include "engine/framework/NetworkTable.h"
#include "lua/EngineLuaFixture.h"
#include "server/update/UpdateServer.h"
#include "support/LuaScriptCases.h"

namespace {

int sleepMs(lua_State* L) {
    std::this_thread::sleep_for(std::chrono::milliseconds(luaL_checkinteger(L, 1)));
    return 0;
}

// Functions waiting in the main thread's queue for the next frame.
int queuedCount(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(
                           engine::MainLoop::getInstance().getScheduler().pendingFunctionCount()));
    return 1;
}

// wait_for: frames with a short pause between them until fn() is true or `seconds` pass.
// wait_queued: no frames, until n functions wait for the next one (news known to be there).
const char kWaitFor[] = R"(
function wait_for(fn, seconds)
    local deadline = os.time() + (seconds or 10)
    while not fn() do
        if os.time() > deadline then return false end
        run_frames(1)
        sleep_ms(2)
    end
    return true
end
function wait_queued(n, seconds)
    local deadline = os.time() + (seconds or 10)
    while queued_count() < n do
        if os.time() > deadline then return false end
        sleep_ms(1)
    end
    return true
end)";

class HttpLuaTest : public zeltest::EngineLuaTest {
protected:
    void SetUp() override {
        EngineLuaTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        std::string error;
        ASSERT_TRUE(server.start(0, &error)) << error;
        registerNetworkTable(L());
        registerHttpTable(L());
        lua_register(L(), "sleep_ms", sleepMs);
        lua_register(L(), "queued_count", queuedCount);
        lua_pushstring(L(), server.baseUrl().c_str());
        lua_setglobal(L(), "SERVER_URL");
        lua_pushinteger(L(), server.port());
        lua_setglobal(L(), "SERVER_PORT");
        run(kWaitFor);
    }

    zelupdate::UpdateServer server{zelupdate::UpdateServerOptions()};
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    zeltest::registerLuaScripts<HttpLuaTest>(ZEL_HTTP_TEST_DIR,
                                             {
                                                 {"EngineHttp", "http_test.lua"},
                                                 {"EngineNetwork", "network_test.lua"},
                                             });
    return RUN_ALL_TESTS();
}
