// Runs each module's Lua test script inside the real script engine with the engine bindings:
// the script returns a table of named test functions, each its own test case.
#include "EngineLuaFixture.h"
#include "support/LuaScriptCases.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    zeltest::registerLuaScripts<zeltest::EngineLuaTest>(
        zeltest::scriptDir(), {
                                  {"EngineServices", "services_test.lua"},
                                  {"EngineNodes", "nodes_test.lua"},
                                  {"EngineActions", "actions_test.lua"},
                                  {"Hello", "hello_test.lua"},
                                  {"EngineTouch", "touch_test.lua"},
                                  {"EngineLabel", "label_test.lua"},
                                  {"EngineLifetimes", "lifetimes_test.lua"},
                                  {"ToluaArguments", "tolua_args_test.lua"},
                                  {"BindingErrors", "binding_errors_test.lua"},
                              });
    return RUN_ALL_TESTS();
}
