// Runs the LiquidParticle binding's Lua test script with the engine's bindings and the
// NetEngine binding open: each function the script returns is its own test case.
#include "lua/EngineLuaFixture.h"
#include "net/lua/lua_NetEngine.h"
#include "support/LuaScriptCases.h"

namespace {

class LiquidScriptTest : public zeltest::EngineLuaTest {
protected:
    void SetUp() override {
        EngineLuaTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        luaopen_NetEngine_luabinding(L());
        lua_settop(L(), 0);
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    zeltest::registerLuaScripts<LiquidScriptTest>(ZEL_LIQUID_TEST_DIR,
                                                  {{"LiquidParticle", "liquid_particle_test.lua"}});
    return RUN_ALL_TESTS();
}
