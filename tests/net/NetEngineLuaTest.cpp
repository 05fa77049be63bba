// Network events reaching real Lua functions through the script engine.
#include "net/lua/LuaHandlerCaller.h"

extern "C" {
#include <lua.h>
}

#include <gtest/gtest.h>

#include "engine/script/ScriptEngine.h"
#include "engine_fixture.h"

namespace zeltest {
namespace {

using std::chrono::milliseconds;

// Leaves the Lua stack as it found it: the global is pushed, turned into an integer handler from
// index -1, then popped.
int HandlerOf(const char* global) {
    engine::ScriptEngine& scripts = engine::ScriptEngine::getInstance();
    lua_State* L = scripts.getLuaState();
    lua_getglobal(L, global);
    const int handler = scripts.toHandler(L, -1);
    lua_pop(L, 1);
    return handler;
}

// Evaluates the expression by storing its tostring result in the global __probe, then reads that
// back with its length, so zero bytes inside the string survive. The copy is made before the pop,
// because Lua guarantees the pointer only while the value is on the stack.
std::string LuaString(const char* expression) {
    engine::ScriptEngine& scripts = engine::ScriptEngine::getInstance();
    lua_State* L = scripts.getLuaState();
    EXPECT_EQ(scripts.executeString(std::string("__probe = tostring(") + expression + ")"), 0);
    lua_getglobal(L, "__probe");
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    std::string out = s != nullptr ? std::string(s, len) : "<nil>";
    lua_pop(L, 1);
    return out;
}

// Lua functions get the connect result, every packet as a string with its length, and the close;
// a failing handler is reported and the next event still arrives; released handlers are gone.
TEST(NetEngineLua, EventsReachLuaFunctions) {
    engine::ScriptEngine& scripts = engine::ScriptEngine::getInstance();
    std::vector<std::string> errors;
    // The sink holds a reference to the local vector, so it must be replaced before the test
    // returns.
    scripts.setErrorSink([&](const std::string& text) { errors.push_back(text); });
    ASSERT_EQ(scripts.executeString(R"(
        log = {}
        messages = 0
        function onConnect(ok) log[#log + 1] = "connect " .. ok end
        function onMessage(bytes, len)
            messages = messages + 1
            if messages == 1 then error("first packet fails") end
            log[#log + 1] = "message " .. len .. " " .. #bytes .. " " .. bytes:sub(13)
        end
        function onClose() log[#log + 1] = "close" end
    )"),
              0);

    zelserver::GameServer server;
    ASSERT_TRUE(server.start());
    CNetEngine* net = new CNetEngine();
    ASSERT_TRUE(net->Init());
    net->setScriptHandlerCaller(&zelframe::LuaHandlerCaller::getInstance());
    const int onMessage = HandlerOf("onMessage");
    net->registerScriptHandler(HandlerOf("onConnect"), CNetEngine::TYPE_ONCONNECT);
    net->registerScriptHandler(onMessage, CNetEngine::TYPE_ONMESSAGE);
    net->registerScriptHandler(HandlerOf("onClose"), CNetEngine::TYPE_ONCLOSE);

    // Runs main loop passes until the condition holds or 20 seconds pass. The condition is checked
    // once more at the end, so one met during the last pass still counts.
    auto frames = [&](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + milliseconds(20000);
        while (!done() && std::chrono::steady_clock::now() < end) {
            engine::MainLoop::getInstance().mainLoop();
            std::this_thread::sleep_for(milliseconds(2));
        }
        return done();
    };
    ASSERT_GT(net->Start("127.0.0.1", server.port(), 5), 0);
    ASSERT_TRUE(frames([&] { return LuaString("#log") == "1"; }));
    // Both texts are 5 bytes long; the second has a zero byte in the middle, which would cut it
    // short if it were handled as a C string.
    for (const char* text : {"first", "se\0nd"}) {
        const Bytes payload(text, text + 5);
        // 17 is the 12-byte header plus the 5 payload bytes, which is why onMessage takes the
        // payload from bytes:sub(13).
        ASSERT_TRUE(net->Send(reinterpret_cast<const char*>(Packet(77, payload).data()), 17));
        ASSERT_TRUE(server.waitForPackets(payload[0] == 'f' ? 1 : 2, milliseconds(20000)));
        // Waits on the counter and not on #log, since the first message is counted but raises its
        // error before it is logged.
        ASSERT_TRUE(
            frames([&] { return LuaString("messages") == (payload[0] == 'f' ? "1" : "2"); }));
    }
    server.closeAll();
    // Three entries: the connect, the second message and the close.
    ASSERT_TRUE(frames([&] { return LuaString("#log") == "3"; }))
        << LuaString("table.concat(log, \"|\")") << errors.size()
        << (errors.empty() ? "" : errors[0]);
    EXPECT_EQ(LuaString("log[1]"), "connect 1");
    // The explicit length 19 is the 14 characters of "message 17 17 " plus 5 payload bytes;
    // without it the string would end at the zero byte.
    EXPECT_EQ(LuaString("log[2]"), std::string("message 17 17 se\0nd", 19));
    EXPECT_EQ(LuaString("log[3]"), "close");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("first packet fails"), std::string::npos);

    net->unregisterScriptHandler(CNetEngine::TYPE_ONMESSAGE);
    // The handler number was kept from registration to show that unregistering released the
    // function behind it.
    EXPECT_FALSE(scripts.pushHandler(onMessage));
    net->release();
    scripts.setErrorSink({});
}

}  // namespace
}  // namespace zeltest
