// The "ens" script module: its Lua test script, and the checks that need the native side
// (type registries, what create makes, collection of objects made with new, draw's renderer).
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

#include "BreakPeer.h"
#include "OpenGlEffect/ensBreakNode.h"
#include "OpenGlEffect/lua/lua_opengl_effect_auto.h"
#include "engine/core/Log.h"
#include "engine/gl/Renderer.h"
#include "engine/script/ScriptEngine.h"
#include "lua/EngineLuaFixture.h"
#include "support/LuaScriptCases.h"

namespace {

using ens::CbreakSprite;
using ens::breakEffect::CfallOffAction;

class EnsLuaTest : public zeltest::EngineLuaTest {
protected:
    void SetUp() override {
        EngineLuaTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        register_all_opengl_effect(L());
    }

    // The engine object the chunk returns.
    template <typename T>
    T* returned(const std::string& chunk) {
        lua_State* L = EngineLuaTest::L();
        const int top = lua_gettop(L);
        EXPECT_EQ(luaL_dostring(L, chunk.c_str()), 0) << lua_tostring(L, -1);
        T* object =
            dynamic_cast<T*>(static_cast<engine::RefCounted*>(tolua_tousertype(L, -1, nullptr)));
        lua_settop(L, top);
        return object;
    }
};

// Both classes are in the two type registries under their script types.
TEST_F(EnsLuaTest, TypeRegistriesKnowBothClasses) {
    const engine::ScriptEngine& script = engine::ScriptEngine::getInstance();
    EXPECT_EQ(script.scriptTypeForShortName("CbreakSprite"), "ens.CbreakSprite");
    EXPECT_EQ(script.scriptTypeForShortName("CfallOffAction"), "ens.breakEffectCfallOffAction");
    EXPECT_EQ(script.scriptTypeForRuntimeName(typeid(CbreakSprite).name()), "ens.CbreakSprite");
    EXPECT_EQ(script.scriptTypeForRuntimeName(typeid(CfallOffAction).name()),
              "ens.breakEffectCfallOffAction");
}

// create with one number is create with that number and -600; a second number is the
// acceleration; initWithDuration takes the same forms.
TEST_F(EnsLuaTest, ActionCreateTakesOneOrTwoNumbers) {
    struct Case {
        const char* chunk;
        float duration;
        float acceleration;
    };
    const Case cases[] = {
        {"return ens.CfallOffAction:create(1.5)", 1.5f, -600.0f},
        {"return ens.CfallOffAction:create(1.5, -600)", 1.5f, -600.0f},
        {"return ens.CfallOffAction:create(2, -20)", 2.0f, -20.0f},
        {"local a = ens.CfallOffAction:create(2, -20); a:initWithDuration(3); return a", 3.0f,
         -600.0f},
        {"local a = ens.CfallOffAction:new(); a:initWithDuration(0.5, 7); return a", 0.5f, 7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        CfallOffAction* action = returned<CfallOffAction>(c.chunk);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->getDuration(), c.duration);
        EXPECT_EQ(ens::BreakPeer::acceleration(*action), c.acceleration);
    }
}

// An object made with new holds one reference that the collector drops.
TEST_F(EnsLuaTest, NewObjectsAreCollected) {
    for (const char* made : {"ens.CbreakSprite:new()", "ens.CfallOffAction:new()"}) {
        SCOPED_TRACE(made);
        auto* object = returned<engine::RefCounted>(std::string("KEPT = ") + made + " return KEPT");
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->getReferenceCount(), 1u);
        object->retain();
        run("KEPT = nil collectgarbage() collectgarbage()");
        EXPECT_EQ(object->getReferenceCount(), 1u);
        object->release();
    }
}

// draw from a script takes the engine's renderer and queues the sprite's drawing.
TEST_F(EnsLuaTest, DrawTakesTheRenderer) {
    engine::Renderer& renderer = engine::Renderer::getInstance();
    renderer.clear();
    tolua_pushusertype(L(), &renderer, "engine.Renderer");
    lua_setglobal(L(), "RENDERER");
    run(R"(
        write_png(TEST_TMP .. "/p.png", 8, 8, 200, 0, 0)
        local s = ens.CbreakSprite:create()
        s:init("p.png")
        local m = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1}
        s:draw(RENDERER, m, 0)
        s:doCrack()
        s:setIsDrawDebug(true)
        s:draw(RENDERER, m, 0)
    )");
    EXPECT_EQ(renderer.queuedCount(), 3u);  // the sprite's quad, then mesh and outlines
    renderer.clear();
}

// A picture that does not load makes init return false, and the log line says which file
// and which line of which script asked for it.
TEST_F(EnsLuaTest, InitOfAMissingPictureNamesTheScriptLine) {
    lua_State* L = EnsLuaTest::L();
    const std::string chunk =
        "local s = ens.CbreakSprite:create()\n"
        "local loaded = s:init('no-such-glass.png')\n"
        "return loaded\n";
    std::vector<std::string> lines;
    engine::setLogSink([&](const std::string& line) { lines.push_back(line); });
    ASSERT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), "@scenes/glass.lua"), 0);
    const int status = lua_pcall(L, 0, 1, 0);
    engine::setLogSink(nullptr);
    ASSERT_EQ(status, 0) << lua_tostring(L, -1);
    EXPECT_TRUE(lua_isboolean(L, -1) && lua_toboolean(L, -1) == 0);
    lua_pop(L, 1);
    const auto named = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("scenes/glass.lua:2: CbreakSprite", 0) == 0 &&
               line.find("no-such-glass.png") != std::string::npos;
    });
    EXPECT_EQ(named, 1) << ::testing::PrintToString(lines);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "scenes/glass.lua:2: Texture2D: no-such-glass.png not found"),
              lines.end())
        << ::testing::PrintToString(lines);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    zeltest::registerLuaScripts<EnsLuaTest>(
        ZEL_ENS_TEST_DIR, {{"Ens", "ens_test.lua"}, {"EnsLifetimes", "ens_lifetimes_test.lua"}});
    return RUN_ALL_TESTS();
}
