// C++ side of the engine bindings: pushed types, collection of Hello, engine-style helpers.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "EngineLuaFixture.h"
#include "engine/core/Log.h"
#include "engine/lua/EngineStyle.h"
#include "engine/scene/IntervalActions.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/script/ScriptEngine.h"
#include "hello/Hello.h"

namespace zeltest {
namespace {

class FancySprite : public engine::Sprite {};  // registered nowhere: found as a sprite

// Fixture for checking the bindings from both sides. Script chunks leave their results in Lua
// globals, which the tests fetch onto the stack, inspect from C++ and pop again, so that each step
// starts from a level stack. Object lifetimes are observed through reference counts, the
// autorelease pool and forced garbage collection.
class BindingsTest : public EngineLuaTest {
protected:
    // Pushes the object with engine.Ref as the fallback type and reports the type it actually got.
    std::string typeOfPushed(engine::RefCounted* object) {
        engine::ScriptEngine::getInstance().pushObject(L(), object, "engine.Ref");
        // tolua_typename leaves the name on the stack and returns a pointer into it, so the text
        // is copied into a std::string before the pop.
        std::string type = lua_isnil(L(), -1) ? "nil" : tolua_typename(L(), -1);
        lua_pop(L(), 2);  // the object and its type name
        return type;
    }
};

// Native objects reach scripts with their most specific registered script type.
TEST_F(BindingsTest, PushObjectGivesMostSpecificType) {
    engine::Sprite sprite;
    FancySprite fancy;
    engine::Scene scene;
    engine::Hello hello;
    engine::RefCounted plain;
    engine::MoveTo* move = engine::MoveTo::create(1, {0, 0});
    EXPECT_EQ(typeOfPushed(&sprite), "engine.Sprite");
    // FancySprite has no registration of its own, so the push has to settle on its nearest
    // registered base.
    EXPECT_EQ(typeOfPushed(&fancy), "engine.Sprite");
    EXPECT_EQ(typeOfPushed(&scene), "engine.Scene");
    EXPECT_EQ(typeOfPushed(&hello), "engine.Hello");
    EXPECT_EQ(typeOfPushed(move), "engine.MoveTo");
    EXPECT_EQ(typeOfPushed(&plain), "engine.Ref");
    engine::ScriptEngine& script = engine::ScriptEngine::getInstance();
    EXPECT_EQ(script.scriptTypeForShortName("Sprite"), "engine.Sprite");
    EXPECT_EQ(script.scriptTypeForShortName("Hello"), "engine.Hello");
    // Lookup by the compiler's runtime type name, the counterpart of the short-name lookups above.
    EXPECT_EQ(script.scriptTypeForRuntimeName(typeid(engine::CallFunc).name()), "engine.CallFunc");
}

// A Hello made with new holds one reference for Lua, dropped when it is collected.
TEST_F(BindingsTest, HelloFromNewIsReleasedByTheCollector) {
    run("held = engine.Hello:new()");
    lua_getglobal(L(), "held");
    // The userdata stores a RefCounted pointer, so the void pointer is cast to exactly that type
    // first and only then down to Hello.
    auto* hello = dynamic_cast<engine::Hello*>(
        static_cast<engine::RefCounted*>(tolua_tousertype(L(), -1, nullptr)));
    lua_pop(L(), 1);
    ASSERT_NE(hello, nullptr);
    // A second reference keeps the object alive through the collection, so that its count can
    // still be read afterwards.
    hello->retain();
    EXPECT_EQ(hello->getReferenceCount(), 2u);
    // Clearing the global makes the userdata garbage, and its finaliser gives up Lua's reference:
    // 2 becomes 1.
    run("held = nil; collectgarbage(); collectgarbage()");
    EXPECT_EQ(hello->getReferenceCount(), 1u);
    hello->release();
    // An object create() made is left to the pool: collecting its userdata releases nothing.
    run("made = engine.Hello:create()");
    lua_getglobal(L(), "made");
    auto* made = static_cast<engine::RefCounted*>(tolua_tousertype(L(), -1, nullptr));
    lua_pop(L(), 1);
    ASSERT_NE(made, nullptr);
    run("made = nil; collectgarbage(); collectgarbage()");
    // The single reference is the pool's. The object can be read without a retain because no main
    // loop turn runs in between to empty the pool.
    EXPECT_EQ(made->getReferenceCount(), 1u);
    EXPECT_TRUE(engine::AutoreleasePool::current().contains(made));
}

// tolua.cast turns an engine object pushed as a base into the registered class it is an
// instance of, tracked like any pushed object: emptied when the object goes.
TEST_F(BindingsTest, CastDownFindsTheRealClassAndIsEmptiedWithIt) {
    auto* sprite = engine::Sprite::create();
    // Keeps the sprite alive when the pool is cleared below, so the test decides when it is
    // destroyed.
    sprite->retain();
    // Pushed under its base type on purpose, so that the script has something to cast down.
    engine::ScriptEngine::getInstance().pushObjectAs(L(), sprite, "engine.Node");
    lua_setglobal(L(), "asNode");
    run("asSprite = tolua.cast(asNode, 'engine.Sprite')");
    run("assert(tolua.type(asSprite) == 'engine.Sprite', tolua.type(asSprite))");
    run("assert(tolua.cast(asNode, 'engine.Label') == nil, 'no label')");
    lua_getglobal(L(), "asSprite");
    EXPECT_EQ(tolua_tousertype(L(), -1, nullptr), static_cast<engine::RefCounted*>(sprite));
    lua_pop(L(), 1);
    engine::AutoreleasePool::current().clear();
    // Drops the last reference and destroys the sprite, which must empty both userdata, the one
    // pushed and the one made by the cast.
    sprite->release();
    // The method is looked up before pcall runs, so the lookup on an emptied object must still
    // work; only the call may fail.
    run("assert(not pcall(asSprite.getTexture, asSprite), 'emptied')");
    run("assert(not pcall(asNode.getTag, asNode), 'emptied')");
}

// An engine-style binding that takes one number and one matrix.
int lua_test_take(lua_State* L) {
    const int argc = lua_gettop(L);
    if (argc != 2) {
        return engine::lua::raiseWrongArgumentCount(L, "test.take", argc, 2);
    }
    double number = 0;
    engine::Mat4 m;
    // The number is checked first and strictly: the text "2" is refused even though Lua could
    // convert it.
    if (!engine::lua::luaval_to_number(L, 1, &number) || !engine::lua::luaval_to_mat4(L, 2, &m)) {
        return engine::lua::raiseInvalidArguments(L, "lua_test_take");
    }
    // The scaling is on the right, so it acts first and leaves the translation alone: by 2,
    // entries 1 and 6 become 2 while entry 13 stays 5.
    engine::lua::mat4_to_luaval(
        L, m * engine::Mat4::scaling(static_cast<float>(number), static_cast<float>(number)));
    return 1;
}

TEST_F(BindingsTest, EngineStyleErrorTextsAndMatrixRoundTrip) {
    lua_register(L(), "take", lua_test_take);
    run(R"(
        local ok, err = pcall(take, 2, { 1, 2, 3 })
        assert(err == '[string "..."]:2: invalid arguments in function \'lua_test_take\'', err)
        ok, err = pcall(take, "2", {})
        assert(err == '[string "..."]:4: invalid arguments in function \'lua_test_take\'', err)
        ok, err = pcall(take, 1)
        assert(err == '[string "..."]:6: test.take has wrong number of arguments: 1, was expecting 2 \n', err)
        local m = take(2, { 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1 })
        assert(#m == 16 and m[1] == 2 and m[6] == 2 and m[11] == 1 and m[13] == 5, "product")
    )");
}

// Converters: a table of Lua expressions and what each converter makes of them.
TEST_F(BindingsTest, ConvertersAcceptOnlyTheirType) {
    struct Case {
        const char* expression;
        bool isUint32;
        uint32_t uint32;
        bool isBoolean;
        bool isString;
    };
    // 4294967295 is the largest value that fits and 4294967296 the first that does not. Fractions
    // are cut, so 3.9 gives 3; negative numbers, NaN and numeric text are refused. Numbers do pass
    // as strings, as is usual in Lua.
    const Case cases[] = {
        {"0", true, 0, false, true},     {"4294967295", true, 4294967295u, false, true},
        {"3.9", true, 3, false, true},   {"4294967296", false, 0, false, true},
        {"-1", false, 0, false, true},   {"0/0", false, 0, false, true},
        {"'5'", false, 0, false, true},  {"true", false, 0, true, false},
        {"nil", false, 0, false, false}, {"{}", false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        run(std::string("value = ") + c.expression);
        lua_getglobal(L(), "value");
        // 77 is a marker: a converter that refuses must leave its output untouched. The
        // translation matrix below serves the same purpose.
        uint32_t u = 77;
        EXPECT_EQ(engine::lua::luaval_to_uint32(L(), -1, &u), c.isUint32);
        EXPECT_EQ(u, c.isUint32 ? c.uint32 : 77u);
        bool b = false;
        EXPECT_EQ(engine::lua::luaval_to_boolean(L(), -1, &b), c.isBoolean);
        std::string s;
        EXPECT_EQ(engine::lua::luaval_to_std_string(L(), -1, &s), c.isString);
        engine::Mat4 m = engine::Mat4::translation(1, 2);
        EXPECT_FALSE(engine::lua::luaval_to_mat4(L(), -1, &m));
        EXPECT_TRUE(m.nearlyEquals(engine::Mat4::translation(1, 2)));
        lua_pop(L(), 1);
    }
    // 16 entries with one of them not a number is no matrix.
    run("value = { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,'x',1 }");
    lua_getglobal(L(), "value");
    engine::Mat4 m;
    // The length is right and only the fifteenth entry is text, so a check of the length alone
    // would let it through.
    EXPECT_FALSE(engine::lua::luaval_to_mat4(L(), -1, &m));
    lua_pop(L(), 1);
}

TEST_F(BindingsTest, ObjectConverterChecksTypeAndLiveness) {
    // Only the sprite is retained, so it survives the main loop turn below while the node does
    // not.
    run("sprite = engine.Sprite:create(); node = engine.Node:create(); sprite:retain()");
    engine::Node* node = nullptr;
    engine::Sprite* sprite = nullptr;
    lua_getglobal(L(), "sprite");
    // A derived object is accepted where its base is asked for; the reverse, a plain node as a
    // sprite, is refused further down.
    EXPECT_TRUE(engine::lua::luaval_to_object(L(), -1, "engine.Node", &node));
    EXPECT_TRUE(engine::lua::luaval_to_object(L(), -1, "engine.Sprite", &sprite));
    EXPECT_EQ(static_cast<engine::Node*>(sprite), node);
    lua_pop(L(), 1);
    lua_getglobal(L(), "node");
    sprite = nullptr;
    EXPECT_FALSE(engine::lua::luaval_to_object(L(), -1, "engine.Sprite", &sprite));
    EXPECT_EQ(sprite, nullptr);
    lua_pop(L(), 1);
    engine::MainLoop::getInstance().mainLoop();  // the node goes with the pool
    lua_getglobal(L(), "node");
    // The global still holds the userdata and its type still matches, so it is the missing object
    // that makes this fail.
    EXPECT_FALSE(engine::lua::luaval_to_object(L(), -1, "engine.Node", &node));
    lua_pop(L(), 1);
    lua_pushnil(L());
    EXPECT_FALSE(engine::lua::luaval_to_object(L(), -1, "engine.Node", &node));
    lua_pop(L(), 1);
    // Gives back the retain made by the script, the last reference once the pool has been emptied.
    run("sprite:release()");
}

// A picture a script asks for that does not load names the script line that asked, whichever
// call asked; the result is nil as before.
TEST_F(BindingsTest, MissingPictureNamesTheAskingLine) {
    // Writes a file that exists but is no picture, so that a failed decode is covered as well as a
    // missing file. The path stays in a global for the third case.
    run("broken = engine.FileSearch:getInstance():getWritablePath() .. 'broken.png'\n"
        "local f = io.open(broken, 'wb') f:write('not a png') f:close()");
    struct Case {
        const char* call;
        const char* logged;
    };
    const Case cases[] = {
        {"engine.Sprite:create('nowhere.png')",
         "scenes/hud.lua:2: Texture2D: nowhere.png not found"},
        {"engine.Texture2D:createWithFile('nowhere.png')",
         "scenes/hud.lua:2: Texture2D: nowhere.png not found"},
        {"engine.Sprite:create(broken)", "scenes/hud.lua:2: Texture2D: cannot decode "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string chunk = std::string("local made\nmade = ") + c.call + "\nreturn made\n";
        std::vector<std::string> lines;
        engine::setLogSink([&](const std::string& line) { lines.push_back(line); });
        // The leading @ tells Lua that the rest is a file name, which it then shows as it stands
        // in front of the line number.
        ASSERT_EQ(luaL_loadbuffer(L(), chunk.data(), chunk.size(), "@scenes/hud.lua"), 0);
        // The status is kept and checked only after the sink is removed, because a failed
        // assertion would leave the loop with the sink still pointing at the local vector.
        const int status = lua_pcall(L(), 0, 1, 0);
        engine::setLogSink(nullptr);
        ASSERT_EQ(status, 0) << lua_tostring(L(), -1);
        EXPECT_TRUE(lua_isnil(L(), -1));
        lua_pop(L(), 1);
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
        // Only the start is compared, as the text for an undecodable file goes on after the
        // expected part.
        EXPECT_EQ(lines[0].rfind(c.logged, 0), 0u) << lines[0];
    }
}

}  // namespace
}  // namespace zeltest
