// Pushing engine objects: the most specific registered script type, and safe destruction.
#include <tolua++.h>

#include "engine/core/RefCounted.h"
#include "engine/script/ScriptEngine.h"
#include "script/ScriptTestSupport.h"

using zeltest::ScriptTest;

namespace {

class Node : public engine::RefCounted {};
class Sprite : public Node {};
class FancySprite : public Sprite {};        // not registered: found as its base
class Loose : public engine::RefCounted {};  // nothing registered: the fallback

// The classes as a binding would declare them to tolua++.
void declareTypes(lua_State* L) {
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "engine", 0);
    tolua_beginmodule(L, "engine");
    tolua_usertype(L, "engine.Ref");
    tolua_usertype(L, "engine.Node");
    tolua_usertype(L, "engine.Sprite");
    tolua_cclass(L, "Ref", "engine.Ref", "", nullptr);
    tolua_cclass(L, "Node", "engine.Node", "engine.Ref", nullptr);
    tolua_cclass(L, "Sprite", "engine.Sprite", "engine.Node", nullptr);
    tolua_endmodule(L);
    tolua_endmodule(L);
}

class ScriptTypes : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        declareTypes(L());
        engine().registerScriptType<Node>("Node", "engine.Node");
        engine().registerScriptType<Sprite>("Sprite", "engine.Sprite");
    }

    std::string pushedType(engine::RefCounted* object, const char* fallback) {
        engine().pushObject(L(), object, fallback);
        lua_setglobal(L(), "pushed");
        return eval("tolua.type(pushed)");
    }
};

}  // namespace

// Each object gets the deepest registered type it is an instance of, else the fallback.
TEST_F(ScriptTypes, PushesMostSpecificType) {
    Node node;
    Sprite sprite;
    FancySprite fancy;
    Loose loose;
    EXPECT_EQ(pushedType(&sprite, "engine.Ref"), "engine.Sprite");
    EXPECT_EQ(pushedType(&fancy, "engine.Ref"), "engine.Sprite");
    EXPECT_EQ(pushedType(&node, "engine.Ref"), "engine.Node");
    EXPECT_EQ(pushedType(&loose, "engine.Ref"), "engine.Ref");
    EXPECT_EQ(pushedType(&loose, "no.such.Type"), "nil");
    EXPECT_EQ(pushedType(nullptr, "engine.Ref"), "nil");
    EXPECT_EQ(engine().scriptTypeForRuntimeName(typeid(Sprite).name()), "engine.Sprite");
    EXPECT_EQ(engine().scriptTypeForShortName("Node"), "engine.Node");
    EXPECT_EQ(engine().scriptTypeForShortName("Fancy"), "");
}

// A destroyed object's userdata is emptied, so scripts see null instead of freed memory.
TEST_F(ScriptTypes, DestroyedObjectLeavesAnEmptyUserdata) {
    auto* sprite = new Sprite();
    engine().pushObject(L(), sprite, "engine.Node");
    lua_pushvalue(L(), -1);
    lua_setglobal(L(), "held");
    EXPECT_EQ(tolua_tousertype(L(), -1, nullptr), static_cast<engine::RefCounted*>(sprite));
    lua_pop(L(), 1);
    sprite->release();
    lua_getglobal(L(), "held");
    EXPECT_EQ(tolua_tousertype(L(), -1, nullptr), nullptr);
    lua_pop(L(), 1);
    // A new object must get its own userdata even at the freed address.
    Node node;
    engine().pushObject(L(), &node, "engine.Node");
    EXPECT_EQ(tolua_tousertype(L(), -1, nullptr), static_cast<engine::RefCounted*>(&node));
    lua_pop(L(), 1);
}
