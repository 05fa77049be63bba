// Engine objects held by scripts: emptied userdata, reused addresses, the scripts' own
// references and what closing the state gives back.
#include <tolua++.h>

#include <new>

#include "engine/core/RefCounted.h"
#include "engine/script/ScriptEngine.h"
#include "script/ScriptTestSupport.h"

using zeltest::ScriptTest;

namespace {

int collections = 0;

// Counts collections instead of freeing: the test objects live in the test's own storage.
int countingCollector(lua_State* /*L*/) {
    ++collections;
    return 0;
}

// Drops the reference Lua owns, as the bindings' collectors of objects made with new do.
int releasingCollector(lua_State* L) {
    if (auto* object = static_cast<engine::RefCounted*>(tolua_tousertype(L, 1, nullptr))) {
        object->release();
    }
    return 0;
}

// Sets *destroyed when it goes.
class Watched : public engine::RefCounted {
public:
    explicit Watched(bool* flag) : destroyed(flag) {}
    ~Watched() override { *destroyed = true; }

private:
    bool* destroyed;
};

void declareTypes(lua_State* L) {
    tolua_open(L);
    tolua_usertype(L, "test.Counted");
    tolua_usertype(L, "test.Owned");
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_cclass(L, "Counted", "test.Counted", "", countingCollector);
    tolua_cclass(L, "Owned", "test.Owned", "", releasingCollector);
    tolua_endmodule(L);
}

class ScriptLifetimes : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        declareTypes(L());
        collections = 0;
    }

    // Pushes the object as `type` into global `name`.
    void hold(const char* name, engine::RefCounted* object, const char* type) {
        engine().pushObjectAs(L(), object, type);
        lua_setglobal(L(), name);
    }
    // What global `name`'s userdata points at now.
    void* pointerIn(const char* name) {
        lua_getglobal(L(), name);
        void* pointer = tolua_tousertype(L(), -1, nullptr);
        lua_pop(L(), 1);
        return pointer;
    }
};

}  // namespace

// An object destroyed while a script holds it, then another built at the very same address:
// the old userdata stays empty, the new object gets a userdata of its own, and nothing that
// tolua++ or the scripts recorded for the old one (collection, retains) passes to the new one.
TEST_F(ScriptLifetimes, NewObjectAtAReusedAddressIsNotTakenForTheOldOne) {
    alignas(engine::RefCounted) unsigned char storage[sizeof(engine::RefCounted)];
    auto* first = new (storage) engine::RefCounted();
    hold("old", first, "test.Counted");
    lua_getglobal(L(), "old");
    tolua_register_gc(L(), lua_gettop(L()));  // as if Lua owned it
    lua_pop(L(), 1);
    ASSERT_TRUE(engine().retainForScript(first));
    first->~RefCounted();  // native code freeing it under the scripts' feet

    auto* second = new (storage) engine::RefCounted();
    hold("new", second, "test.Counted");
    EXPECT_EQ(pointerIn("old"), nullptr);
    EXPECT_EQ(pointerIn("new"), static_cast<void*>(second));
    EXPECT_EQ(eval("rawequal(old, new)"), "false");
    EXPECT_EQ(engine().scriptRetainsOf(second), 0u);
    EXPECT_FALSE(engine().releaseForScript(second));
    EXPECT_EQ(second->getReferenceCount(), 1u);

    engine().executeString("old = nil new = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(collections, 0) << "a collector ran for an object Lua never owned";
    second->~RefCounted();
}

// The scripts release only what they retained or were handed, and retains are bounded.
TEST_F(ScriptLifetimes, ScriptsReleaseOnlyTheirOwnReferences) {
    auto* object = new engine::RefCounted();  // the test's own reference
    EXPECT_FALSE(engine().releaseForScript(object));
    EXPECT_TRUE(engine().retainForScript(object));
    object->retain();
    engine().adoptForScript(object);
    EXPECT_EQ(engine().scriptRetainsOf(object), 2u);
    EXPECT_EQ(object->getReferenceCount(), 3u);
    EXPECT_TRUE(engine().releaseForScript(object));
    EXPECT_TRUE(engine().releaseForScript(object));
    EXPECT_FALSE(engine().releaseForScript(object));
    EXPECT_EQ(object->getReferenceCount(), 1u);

    for (unsigned i = 0; i < engine::ScriptEngine::kMaxScriptRetains; ++i) {
        ASSERT_TRUE(engine().retainForScript(object));
    }
    EXPECT_FALSE(engine().retainForScript(object));
    EXPECT_EQ(object->getReferenceCount(), engine::ScriptEngine::kMaxScriptRetains + 1);
    engine().reset();
    EXPECT_EQ(object->getReferenceCount(), 1u);
    object->release();
}

// Closing the state gives back every reference the scripts held, each exactly once, even when
// the objects hold one another and die in the middle of it; what Lua owned goes with it.
TEST_F(ScriptLifetimes, ClosingTheStateGivesBackTheScriptsReferences) {
    bool holderGone = false;
    bool heldGone = false;
    bool ownedGone = false;
    auto* holder = new Watched(&holderGone);
    auto* held = new Watched(&heldGone);
    auto* owned = new Watched(&ownedGone);
    hold("holder", holder, "test.Counted");
    engine().retainForScript(holder);
    holder->release();  // the scripts' retain alone keeps it
    engine().keepAliveFor(holder, held);
    held->release();  // the holder's hold alone keeps it
    hold("owned", owned, "test.Owned");
    lua_getglobal(L(), "owned");
    tolua_register_gc(L(), lua_gettop(L()));  // Lua owns the first reference
    lua_pop(L(), 1);
    engine().retainForScript(owned);
    EXPECT_FALSE(holderGone || heldGone || ownedGone);

    engine().reset();
    EXPECT_TRUE(holderGone);
    EXPECT_TRUE(heldGone);
    EXPECT_TRUE(ownedGone);
}

// Keeping alive: the held object stays while its holder lives, and goes when the holder keeps
// another one, keeps none or is destroyed.
TEST_F(ScriptLifetimes, KeptAliveUntilTheHolderLetsGoOrGoes) {
    bool firstGone = false;
    bool secondGone = false;
    auto* holder = new engine::RefCounted();
    auto* first = new Watched(&firstGone);
    auto* second = new Watched(&secondGone);
    engine().keepAliveFor(holder, first);
    first->release();
    EXPECT_FALSE(firstGone);
    engine().keepAliveFor(holder, second);
    second->release();
    EXPECT_TRUE(firstGone);
    EXPECT_FALSE(secondGone);
    engine().keepAliveFor(holder, second);  // the same again: still one hold
    EXPECT_EQ(second->getReferenceCount(), 1u);
    engine().keepAliveFor(holder, nullptr);
    EXPECT_TRUE(secondGone);

    bool thirdGone = false;
    auto* third = new Watched(&thirdGone);
    engine().keepAliveFor(holder, third);
    third->release();
    holder->release();
    EXPECT_TRUE(thirdGone);
}

// The state closing before the objects die, or after them, is safe both ways; a state the
// engine does not own gets nil, never a userdata that nothing would empty.
TEST_F(ScriptLifetimes, StateAndObjectsMayGoInEitherOrder) {
    auto* survivor = new engine::RefCounted();
    hold("survivor", survivor, "test.Counted");
    engine().reset();  // the userdata goes first
    survivor->release();

    declareTypes(L());
    auto* early = new engine::RefCounted();
    hold("early", early, "test.Counted");
    early->release();  // the object goes first
    EXPECT_EQ(pointerIn("early"), nullptr);
    EXPECT_EQ(eval("type(early)"), "userdata");

    auto* late = new engine::RefCounted();
    hold("late", late, "test.Counted");
    engine::ScriptEngine::destroyInstance();  // the whole engine goes first
    late->release();
    declareTypes(L());

    lua_State* foreign = luaL_newstate();
    declareTypes(foreign);
    engine::RefCounted object;
    engine().pushObjectAs(foreign, &object, "test.Counted");
    engine().pushObject(foreign, &object, "test.Counted");
    EXPECT_TRUE(lua_isnil(foreign, -1));
    EXPECT_TRUE(lua_isnil(foreign, -2));
    lua_close(foreign);
}
