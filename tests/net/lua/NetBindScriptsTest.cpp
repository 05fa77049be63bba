// Runs the NetEngine binding's Lua test scripts inside the real script engine: each script
// returns a table of named test functions, each its own test case.
#include "NetBindFixture.h"
#include "net/net_engine.h"
#include "support/LuaScriptCases.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    zeltest::registerLuaScripts<zeltest::NetBindTest>(
        zeltest::scriptDir(), {
                                  {"Tools", "tools_test.lua"},
                                  {"Utf8ToGb2312", "utf8_to_gb2312_test.lua"},
                                  {"Gb2312ToUtf8", "gb2312_to_utf8_test.lua"},
                                  {"UnicodeToGb2312", "unicode_to_gb2312_test.lua"},
                                  {"CNetEngine", "cnetengine_test.lua"},
                                  {"CNetEngineServer", "cnetengine_server_test.lua"},
                              });
    const int status = RUN_ALL_TESTS();
    // The shared engine lives for the process; its worker ends before the process does.
    if (zelframe::CNetEngine* net = zelframe::CNetEngine::create()) {
        net->UnInit();
    }
    return status;
}
