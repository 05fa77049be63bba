// The fixture of the engine binding tests: a fresh script engine and a headless view.
#include "EngineLuaFixture.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "engine/core/MainLoop.h"
#include "engine/core/RefCounted.h"
#include "engine/core/Touch.h"
#include "engine/files/FileSearch.h"
#include "engine/gl/PngImage.h"
#include "engine/lua/EngineBindings.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/SceneRunner.h"
#include "engine/script/ScriptEngine.h"
#include "hello/lua/lua_hello_auto.h"

namespace zeltest {
namespace {

// What the helpers reach; set by installScriptHelpers().
struct HelperContext {
    // Null when the tests run without a GL view; pixelAt() checks for that before it reads. The
    // surface is borrowed, not owned.
    engine::GlSurface* surface;
    std::vector<std::string>* errors;
};
// Lua calls the helpers as plain C functions that receive only the state, so what they share sits
// here. Each installScriptHelpers() call replaces it, and both pointers must outlive the scripts
// that use them.
HelperContext context;

// Runs the main loop once per requested frame before control returns to the script; zero or a
// negative count runs none.
int runFrames(lua_State* L) {
    const lua_Integer frames = luaL_checkinteger(L, 1);
    for (lua_Integer i = 0; i < frames; ++i) {
        engine::MainLoop::getInstance().mainLoop();
    }
    return 0;
}

int writePng(lua_State* L) {
    engine::PngImage image;
    image.width = static_cast<int>(luaL_checkinteger(L, 2));
    image.height = static_cast<int>(luaL_checkinteger(L, 3));
    // The casts keep only the low eight bits, so 256 becomes 0. Alpha may be left out and is then
    // 255, opaque.
    const unsigned char rgba[4] = {static_cast<unsigned char>(luaL_checkinteger(L, 4)),
                                   static_cast<unsigned char>(luaL_checkinteger(L, 5)),
                                   static_cast<unsigned char>(luaL_checkinteger(L, 6)),
                                   static_cast<unsigned char>(luaL_optinteger(L, 7, 255))};
    // Appends four bytes per pixel: a 2 by 3 image gets six copies of the colour, 24 bytes.
    for (int i = 0; i < image.width * image.height; ++i) {
        image.rgba.insert(image.rgba.end(), rgba, rgba + 4);
    }
    std::string error;
    if (!image.writeFile(luaL_checkstring(L, 1), &error)) {
        return luaL_error(L, "write_png: %s", error.c_str());
    }
    return 0;
}

int pixelAt(lua_State* L) {
    if (context.surface == nullptr) {
        return luaL_error(L, "pixel_at: no GL view");
    }
    // A negative coordinate becomes a huge size_t here and so fails the upper bound check below,
    // which is why there is no separate test for it.
    const auto x = static_cast<size_t>(luaL_checkinteger(L, 1));
    const auto y = static_cast<size_t>(luaL_checkinteger(L, 2));
    const std::vector<unsigned char> rows = context.surface->readPixels();
    const auto width = static_cast<size_t>(context.surface->getFrameSize().width);
    const auto height = static_cast<size_t>(context.surface->getFrameSize().height);
    // The size test also keeps a short or empty read from being indexed past its end.
    if (x >= width || y >= height || rows.size() < width * height * 4) {
        return luaL_error(L, "pixel_at: (%d, %d) is outside the frame", static_cast<int>(x),
                          static_cast<int>(y));
    }
    // Rows are stored top first while y counts from the bottom. In a 160 by 120 frame, (0, 0)
    // gives (119 * 160 + 0) * 4 = 76160, the start of the last row, and (0, 119) gives 0.
    const size_t i = ((height - 1 - y) * width + x) * 4;
    for (size_t c = 0; c < 4; ++c) {
        lua_pushinteger(L, rows[i + c]);
    }
    return 4;
}

// post_touch(action, id, x, y): a touch in design units, as the host's view entry queues it.
int postTouch(lua_State* L) {
    engine::TouchEvent touch;
    if (!engine::TouchDispatcher::phaseOfAction(static_cast<int>(luaL_checkinteger(L, 1)),
                                                &touch.phase)) {
        return luaL_error(L, "post_touch: unknown action code");
    }
    touch.id = static_cast<int>(luaL_checkinteger(L, 2));
    touch.x = static_cast<float>(luaL_checknumber(L, 3));
    touch.y = static_cast<float>(luaL_checknumber(L, 4));
    engine::TouchDispatcher::getInstance().post(touch);
    return 0;
}

// Builds a new array on each call and leaves the list as it is, so texts returned earlier come
// back again. With no errors the script gets an empty table, not nil.
int reportedErrors(lua_State* L) {
    lua_newtable(L);
    int n = 0;
    for (const std::string& text : *context.errors) {
        lua_pushlstring(L, text.data(), text.size());
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

int quitState(lua_State* L) {
    const engine::MainLoop& loop = engine::MainLoop::getInstance();
    lua_pushboolean(L, loop.isQuitRequested() ? 1 : 0);
    lua_pushinteger(L, loop.getExitCode());
    return 2;
}

}  // namespace

std::string scriptDir() {
    return ZEL_ENGINELUA_TEST_DIR;
}

void installScriptHelpers(lua_State* L, const std::string& tmp, engine::GlSurface* surface,
                          std::vector<std::string>* errors) {
    context = HelperContext{surface, errors};
    lua_pushlstring(L, tmp.data(), tmp.size());
    lua_setglobal(L, "TEST_TMP");
    lua_pushboolean(L, surface != nullptr ? 1 : 0);
    lua_setglobal(L, "HAS_GL");
    lua_register(L, "run_frames", runFrames);
    lua_register(L, "write_png", writePng);
    lua_register(L, "pixel_at", pixelAt);
    lua_register(L, "reported_errors", reportedErrors);
    lua_register(L, "post_touch", postTouch);
    lua_register(L, "quit_state", quitState);
    const std::string lib = std::string(ZEL_TEST_SUPPORT_DIR) + "/testlib.lua";
    // The value testlib.lua returns stays on the stack and becomes T below. On a failure the
    // message is popped and T stays unset, while the helpers registered above remain.
    if (luaL_dofile(L, lib.c_str()) != 0) {
        ADD_FAILURE() << lua_tostring(L, -1);
        lua_pop(L, 1);
        return;
    }
    lua_setglobal(L, "T");
}

void EngineLuaTest::setUpView() {
    lendViewToMainLoop(surface.get(), kDelta);
    engine::FileSearch& files = engine::FileSearch::getInstance();
    files.reset();
    files.setSearchPaths({tmp.dir()});
    files.setWritablePath(tmp.dir());

    engine::ScriptEngine& script = engine::ScriptEngine::getInstance();
    // Must come before the first L() call below, so that the bindings and helpers go into the new
    // state.
    script.reset();
    // The sink captures this fixture, but the engine is a singleton that outlives it, so
    // TearDown() has to clear the sink.
    script.setErrorSink([this](const std::string& text) { errors.push_back(text); });
    registerEngineBindings(L());
    register_all_Hello(L());
    installScriptHelpers(L(), tmp.str(), surface.get(), &errors);
}

void EngineLuaTest::TearDown() {
    // Native callbacks holding handlers go while their Lua state is still the current one.
    engine::SceneRunner::getInstance().end();
    engine::ActionManager::getInstance().removeAllActions();
    engine::MainLoop& loop = engine::MainLoop::getInstance();
    loop.getScheduler().unscheduleAll();
    engine::AutoreleasePool::current().clear();
    takeViewFromMainLoop();
    engine::ScriptEngine& script = engine::ScriptEngine::getInstance();
    script.setErrorSink(nullptr);
    script.reset();
    engine::FileSearch::getInstance().reset();
    ViewTest::TearDown();
}

lua_State* EngineLuaTest::L() {
    return engine::ScriptEngine::getInstance().getLuaState();
}

// The count taken before the run tells new errors from old ones: a failure shows the newest text
// reported during this run, or the code itself when none was.
void EngineLuaTest::run(const std::string& code) {
    const size_t before = errors.size();
    EXPECT_EQ(engine::ScriptEngine::getInstance().executeString(code), 0)
        << (errors.size() > before ? errors.back() : code);
}

}  // namespace zeltest
