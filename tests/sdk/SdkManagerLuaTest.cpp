// The script class SdkManager: constants, the shared instance, return values and the
// tolua++-style argument checks with their error texts. No JVM: bridge calls find nothing.
#include "sdk/SdkTestSupport.h"

using zeltest::SdkLuaTest;

namespace {

using V = std::vector<std::string>;
using LuaSdkManager = SdkLuaTest;

// The class table holds the three constants, and getInstance always gives the one instance.
TEST_F(LuaSdkManager, ConstantsAndSharedInstance) {
    EXPECT_EQ(run("return SdkManager.TYPE_RESULT, SdkManager.TYPE_TTAPI_RESULT, "
                  "SdkManager.TYPE_AMAP_RESULT"),
              (V{"1", "2", "3"}));
    EXPECT_EQ(run("return sdk() == sdk(), tolua.type(sdk())"), (V{"true", "'SdkManager'"}));
    EXPECT_EQ(run("return sdk():Init()"), V{"true"});
    EXPECT_EQ(run("return sdk():UnInit()"), V{});
}

// invoke returns its result and both arguments; numbers pass as their text. Without a JVM
// no Java method is found, so even a known row reports false.
TEST_F(LuaSdkManager, InvokeReturnsThreeValues) {
    EXPECT_EQ(run("return sdk():invoke('a', 'b')"), (V{"false", "'a'", "'b'"}));
    EXPECT_EQ(run("return sdk():invoke(5, 6)"), (V{"false", "'5'", "'6'"}));
    EXPECT_EQ(run("return sdk():invoke('login', '[\"u\",\"p\"]')"),
              (V{"false", "'login'", "'[\"u\",\"p\"]'"}));
}

// callfunc checks only self: any arguments, and ids outside every range give no values.
TEST_F(LuaSdkManager, CallfuncTakesAnythingAndUnknownIdsGiveNothing) {
    for (const char* args : {"", "107", "1100", "1109", "1300", "1314", "1400", "1420", "0", "-101",
                             "'x'", "{}, 1, 2", "nil"}) {
        EXPECT_EQ(run(std::string("return sdk():callfunc(") + args + ")"), V{}) << args;
    }
}

// Handler registration: -1 before, the reference after, -1 again once unregistered.
TEST_F(LuaSdkManager, HandlerRegistrationRoundTrip) {
    EXPECT_EQ(run("return sdk():getScriptHandler(2)"), V{"-1"});
    EXPECT_EQ(run("return sdk():registerScriptHandler(function() end, 2)"), V{});
    const V handler = run("return sdk():getScriptHandler(2)");
    ASSERT_EQ(handler.size(), 1u);
    EXPECT_NE(handler[0], "-1");
    EXPECT_EQ(run("return sdk():getScriptHandler(2.7)"), handler);  // cut toward zero
    EXPECT_EQ(run("sdk():unregisterScriptHandler(2) return sdk():getScriptHandler(2)"), V{"-1"});
    EXPECT_EQ(run("sdk():unregisterScriptHandler(3) return sdk():getScriptHandler(3)"), V{"-1"});
}

struct ErrorCase {
    const char* call;
    const char* text;
};

// Wrong arguments raise the fixed texts, tolua++ naming the argument; nothing is called.
TEST_F(LuaSdkManager, ArgumentErrorsHaveTheFixedTexts) {
    const std::vector<ErrorCase> cases = {
        {"SdkManager:getInstance(1)",
         "error in function 'getInstance'.\n     argument #1 is 'number'; '[no object]' expected."},
        {"SdkManager.getInstance({})", "error in function 'getInstance'."},
        {"sdk():Init(1)", "error in function 'Init'."},
        {"SdkManager:Init()",
         "error in function 'Init'.\n     argument #1 is 'class SdkManager'; 'SdkManager' "
         "expected."},
        {"sdk():UnInit(false)", "error in function 'UnInit'."},
        {"sdk():invoke('a')",
         "error in function 'invoke'.\n     argument #2 is '[no object]'; 'string' expected."},
        {"sdk():invoke('a', {})", "error in function 'invoke'."},
        {"sdk():invoke(nil, 'a')", "error in function 'invoke'."},
        {"sdk():invoke('a', 'b', 'c')",
         "error in function 'invoke'.\n     argument #3 is 'string'; '[no object]' expected."},
        {"SdkManager.callfunc(1, 2)", "error in function 'callfunc'."},
        {"SdkManager.callfunc()", "error in function 'callfunc'."},
        {"sdk():registerScriptHandler(1, 1)",
         "error in function 'registerScriptHandler'.\n     argument #1 is 'number'; "
         "'function' expected."},
        {"sdk():registerScriptHandler(nil, 1)", "error in function 'registerScriptHandler'."},
        {"sdk():registerScriptHandler(function() end)",
         "error in function 'registerScriptHandler'."},
        {"sdk():registerScriptHandler(function() end, 1, 2)",
         "error in function 'registerScriptHandler'."},
        {"sdk():unregisterScriptHandler('x')", "error in function 'unregisterScriptHandler'."},
        {"sdk():unregisterScriptHandler()", "error in function 'unregisterScriptHandler'."},
        {"sdk():getScriptHandler(true)", "error in function 'getScriptHandler'."},
        {"sdk():getScriptHandler(1, 2)", "error in function 'getScriptHandler'."},
    };
    for (const ErrorCase& c : cases) {
        const V result = run(std::string("return ") + c.call);
        ASSERT_EQ(result.size(), 1u) << c.call;
        EXPECT_EQ(result[0].rfind(std::string("error: ") + c.text, 0), 0u)
            << c.call << " gave " << result[0];
    }
    EXPECT_EQ(run("return sdk():getScriptHandler(1)"), V{"-1"});
}

// An instance whose native pointer is gone raises the invalid 'self' text for every method.
TEST_F(LuaSdkManager, NullInstanceIsInvalidSelf) {
    *static_cast<void**>(lua_newuserdata(L(), sizeof(void*))) = nullptr;
    luaL_getmetatable(L(), "SdkManager");
    lua_setmetatable(L(), -2);
    lua_setglobal(L(), "broken");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"broken:Init()", "Init"},
        {"broken:UnInit()", "UnInit"},
        {"broken:invoke('a', 'b')", "invoke"},
        {"broken:callfunc(101)", "callfunc"},
        {"broken:registerScriptHandler(function() end, 1)", "registerScriptHandler"},
        {"broken:unregisterScriptHandler(1)", "unregisterScriptHandler"},
        {"broken:getScriptHandler(1)", "getScriptHandler"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run("return " + c.first),
                  V{"error: invalid 'self' in function '" + c.second + "'"})
            << c.first;
    }
}

}  // namespace
