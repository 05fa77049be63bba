// The single-player bridge driven from Lua against the recording Java doubles of the local
// server (com.tw.zel.single.SingleGame), its answers coming back through the real SendToClt.
#include <lua.hpp>

#include <string>
#include <vector>

// javac's header for SingleGame: a native whose Java declaration differs stops this compiling.
#include "NetBindFixture.h"
#include "com_tw_zel_single_SingleGame.h"
#include "engine/script/ScriptEngine.h"
#include "net/NetClock.h"
#include "net/Tools.h"
#include "net/single/SingleGame.h"
#include "net/single/SingleGameJni.h"
#include "support/Jvm.h"

namespace zeltest {
namespace {

using V = std::vector<std::string>;

class SingleGame : public NetBindTest {
protected:
    void SetUp() override {
        ASSERT_NE(startJvm(doublesJar()), nullptr);
        ASSERT_TRUE(registerNatives(
            "com/tw/zel/single/SingleGame",
            {{const_cast<char*>("SendToClt"), const_cast<char*>("([BI)V"),
              reinterpret_cast<void*>(&Java_com_tw_zel_single_SingleGame_SendToClt)}}));
        clearRecorder();
        NetBindTest::SetUp();
        // `got` collects what the message handler receives: "<len>:<bytes as hex>" and the
        // number of arguments beyond the two.
        run(R"(
            e = CNetEngine:create()
            got = {}
            e:registerScriptHandler(function(bytes, len, ...)
                got[#got + 1] = len .. ":" .. bytes:gsub(".", function(c)
                    return string.format("%02x", c:byte()) end) .. (select("#", ...) > 0 and "+" or "")
            end, CNetEngine.TYPE_ONMESSAGE)
        )");
    }
    void TearDown() override {
        NetBindTest::TearDown();
        clearRecorder();
    }

    /// tostring(expression) in the script state.
    std::string value(const std::string& expression) {
        run("__value = tostring(" + expression + ")");
        lua_getglobal(L(), "__value");
        std::string text = lua_tostring(L(), -1);
        lua_pop(L(), 1);
        return text;
    }

    V got() {
        V texts;
        const int n = std::stoi(value("#got"));
        for (int i = 1; i <= n; ++i) {
            texts.push_back(value("got[" + std::to_string(i) + "]"));
        }
        return texts;
    }

    /// Calls Trigger.sendToClt(bytes, len) from Java, as the local server does.
    static void sendToClt(const std::vector<unsigned char>& bytes, int len) {
        JNIEnv* env = zeltest::env();
        jbyteArray array = env->NewByteArray(static_cast<jsize>(bytes.size()));
        env->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()),
                                reinterpret_cast<const jbyte*>(bytes.data()));
        EXPECT_TRUE(callStatic("org/zel/testing/Trigger", "sendToClt", "([BI)V", array,
                               static_cast<jint>(len)));
        env->DeleteLocalRef(array);
    }

    static size_t count(const V& calls, const std::string& prefix) {
        size_t n = 0;
        for (const std::string& c : calls) {
            n += c.rfind(prefix, 0) == 0 ? 1u : 0u;
        }
        return n;
    }
};

// type 9, length field 0 (stamped to 15 on the way), extra 5, payload "hey".
constexpr const char* kPacket = "p = net_packet(9, 'hey', 5, 0) before = p .. ''";
constexpr const char* kStamped = "090000000f00000005000000686579";

// In single-player mode Send hands a stamped copy to SingleGameSendToSrv and is true even when
// the local server says false; the script's string stays as it was.
TEST_F(SingleGame, SendGoesToSendToSrvStampedAndIsTrue) {
    setAnswerBool("SingleGame.SingleGameSendToSrv", false);
    run(kPacket);
    EXPECT_EQ(value("e:Send(p, #p)"), "false");  // network mode, not connected
    EXPECT_TRUE(recordedCalls().empty());
    run("e:SetSingleModeRun(true)");
    EXPECT_EQ(value("e:Send(p, #p)"), "true");
    EXPECT_EQ(value("e:Send(p, 13)"), "true");
    EXPECT_EQ(value("e:Send(p, #p + 1)"), "false");
    EXPECT_EQ(value("p == before"), "true");
    EXPECT_EQ(recordedCalls(),
              (V{std::string("SingleGame.SingleGameSendToSrv(") + kStamped + ",15)",
                 "SingleGame.SingleGameSendToSrv(090000000d0000000500000068,13)"}));
}

// Send_sg reaches SingleGameReq stamped, whatever the mode, and is always true.
TEST_F(SingleGame, SendSgReachesReqInBothModes) {
    setAnswerBool("SingleGame.SingleGameReq", false);
    run(kPacket);
    EXPECT_EQ(value("e:Send_sg(p, #p)"), "true");
    run("e:SetSingleModeRun(true)");
    EXPECT_EQ(value("e:Send_sg(p, #p)"), "true");
    EXPECT_EQ(value("p == before"), "true");
    const std::string call = std::string("SingleGame.SingleGameReq(") + kStamped + ",15)";
    EXPECT_EQ(recordedCalls(), (V{call, call}));
}

// An answer the local server gives from inside SingleGameReq is in the handler before Send_sg
// returns, with its bytes and length and nothing else.
TEST_F(SingleGame, AnswerFromInsideReqArrivesBeforeSendSgReturns) {
    setAnswerBytes("SingleGame.SingleGameReq.reply",
                   {0x0a, 0, 0, 0, 0x0e, 0, 0, 0, 0, 0, 0, 0, 'o', 'k'});
    run(kPacket);
    EXPECT_EQ(value("e:Send_sg(p, #p) and #got"), "1");
    EXPECT_EQ(got(), V{"14:0a0000000e000000000000006f6b"});
}

// The per-frame step: once a frame in single-player mode, never with the mode cleared, and
// not between Stop and the next Start (which makes no connection and gives 0).
TEST_F(SingleGame, RunOnceFollowsTheModeStopAndStart) {
    run("run_frames(3)");
    EXPECT_EQ(count(recordedCalls(), "SingleGame.SingleGameRunOnce"), 0u);
    run("e:SetSingleModeRun(true) run_frames(3)");
    EXPECT_EQ(count(recordedCalls(), "SingleGame.SingleGameRunOnce"), 3u);
    run("e:Stop() run_frames(3)");
    EXPECT_EQ(count(recordedCalls(), "SingleGame.SingleGameRunOnce"), 3u);
    EXPECT_EQ(value("e:Start('127.0.0.1', 1, 5)"), "0");
    run("run_frames(2)");
    EXPECT_EQ(count(recordedCalls(), "SingleGame.SingleGameRunOnce"), 5u);
    run("e:SetSingleModeRun(false) run_frames(2)");
    EXPECT_EQ(count(recordedCalls(), "SingleGame.SingleGameRunOnce"), 5u);
}

// Answers the server hands over while being stepped arrive in the same frame.
TEST_F(SingleGame, AnswerFromRunOnceArrivesInTheFrame) {
    setAnswerBytes("SingleGame.SingleGameRunOnce.reply", {1, 0, 0, 0, 0x0c, 0, 0, 0, 0, 0, 0, 0});
    run("e:SetSingleModeRun(true) run_frames(2)");
    EXPECT_EQ(got(), (V{"12:010000000c00000000000000", "12:010000000c00000000000000"}));
}

// SendToClt delivers at once and unfiltered (a heartbeat reply too), never more bytes than
// the array holds; a negative length or a null array delivers nothing.
TEST_F(SingleGame, SendToCltDeliversWhatTheArrayHolds) {
    const std::vector<unsigned char> reply = {0x6f, 0x52, 0, 0, 0x0d, 0, 0, 0, 0, 0, 0, 0, 0xff};
    struct Case {
        int len;
        const char* delivered;
    };
    const std::vector<Case> cases = {
        {13, "13:6f5200000d00000000000000ff"},
        {100, "13:6f5200000d00000000000000ff"},
        {4, "4:6f520000"},
        {0, "0:"},
        {-1, nullptr},
    };
    for (const Case& c : cases) {
        run("got = {}");
        sendToClt(reply, c.len);
        EXPECT_EQ(got(), c.delivered != nullptr ? V{c.delivered} : V{}) << c.len;
    }
    run("got = {}");
    EXPECT_TRUE(callStatic("org/zel/testing/Trigger", "sendToClt", "([BI)V", nullptr, 3));
    EXPECT_EQ(got(), V{});
    run("e:unregisterScriptHandler(CNetEngine.TYPE_ONMESSAGE)");
    sendToClt(reply, 13);  // no handler: nothing, and nothing breaks
    EXPECT_FALSE(env()->ExceptionCheck());
}

// StopSingleGame gives the local server's answer.
TEST_F(SingleGame, StopSingleGameGivesTheServersAnswer) {
    EXPECT_EQ(value("e:StopSingleGame()"), "true");
    setAnswerBool("SingleGame.SingleGameStop", false);
    EXPECT_EQ(value("e:StopSingleGame()"), "false");
    EXPECT_EQ(count(recordedCalls(), "SingleGame.SingleGameStop()"), 2u);
}

// The native functions call their Java methods by name; save and load have none.
TEST_F(SingleGame, NativeFunctionsCallTheirJavaMethods) {
    EXPECT_TRUE(zelframe::SingleGameInit());
    EXPECT_TRUE(zelframe::SingleGameDestory());
    EXPECT_TRUE(zelframe::SingleGameReboot());
    EXPECT_TRUE(zelframe::SingleGameRunOnce());
    EXPECT_TRUE(zelframe::SingleGameStop());
    setAnswerBool("SingleGame.SingleGameReboot", false);
    EXPECT_FALSE(zelframe::SingleGameReboot());
    const unsigned char bytes[] = {1, 2, 3};
    EXPECT_TRUE(zelframe::SingleGameSendToSrv(bytes, 3));
    EXPECT_TRUE(zelframe::SingleGameReq(bytes, 0));
    EXPECT_FALSE(zelframe::SingleGameSaveGame());
    EXPECT_FALSE(zelframe::SingleGameLoadGame());
    EXPECT_EQ(recordedCalls(),
              (V{"SingleGame.SingleGameInit()", "SingleGame.SingleGameDestory()",
                 "SingleGame.SingleGameReboot()", "SingleGame.SingleGameRunOnce()",
                 "SingleGame.SingleGameStop()", "SingleGame.SingleGameReboot()",
                 "SingleGame.SingleGameSendToSrv(010203,3)", "SingleGame.SingleGameReq(,0)"}));
    EXPECT_TRUE(zelframe::SingleGameSendToClt(bytes, 3));
    EXPECT_EQ(got(), V{"3:010203"});
    run("e:unregisterScriptHandler(CNetEngine.TYPE_ONMESSAGE)");
    EXPECT_TRUE(zelframe::SingleGameSendToClt(bytes, 3));
}

// A Lua error in the handler is reported, and the Java call it came through goes on.
TEST_F(SingleGame, HandlerErrorsStayInLua) {
    setAnswerBytes("SingleGame.SingleGameReq.reply", {9, 0, 0, 0, 0x0c, 0, 0, 0, 0, 0, 0, 0});
    run("e:registerScriptHandler(function() error('handler fails') end, 3)");
    run(kPacket);
    EXPECT_EQ(value("e:Send_sg(p, #p)"), "true");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("handler fails"), std::string::npos);
    EXPECT_FALSE(env()->ExceptionCheck());
}

// Heartbeats of a live connection go to the socket even in single-player mode: through the
// local server they would call Java, and enter Lua, from the network worker thread.
TEST_F(SingleGame, HeartbeatsNeverReachTheLocalServer) {
    run(R"(
        local host, port = start_server()
        e:registerScriptHandler(function(ok) connected = ok end, CNetEngine.TYPE_ONCONNECT)
        T.truthy(e:Start(host, port, 5) > 0, "Start")
        T.truthy(wait_frames(function() return connected == 1 end), "connected")
        e:SetSingleModeRun(true)
    )");
    zelframe::NetClock::advanceForTesting(16000);
    const bool beat = currentServer()->waitForHeartbeats(1, std::chrono::milliseconds(20000));
    zelframe::NetClock::resetForTesting();
    EXPECT_TRUE(beat);
    EXPECT_EQ(count(recordedCalls(), "SingleGame.SingleGameSendToSrv"), 0u);
}

}  // namespace
}  // namespace zeltest
