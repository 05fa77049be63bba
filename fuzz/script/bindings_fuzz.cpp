// Every script binding a launch registers, driven by call sequences made from the fuzzer's
// bytes on the headless GL view, with frames stepped between calls: no crash, no sanitizer
// report, and the Lua stack of the main state left as it was after every step and frame.
// The sequences are made by bindings_driver.lua; this file sets up the launch's state for
// each input and runs the frames the driver asks for.
#include <sys/socket.h>
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LaunchModules.h"
#include "engine/core/Log.h"
#include "engine/core/MainLoop.h"
#include "engine/core/RefCounted.h"
#include "engine/files/FileSearch.h"
#include "engine/gl/GlSurface.h"
#include "engine/gl/PngImage.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/SceneRunner.h"
#include "engine/script/ScriptEngine.h"
#include "net/net_engine.h"
#include "support/Scratch.h"

namespace {

// Frames run with this delta, so actions and the liquid step do the same on every run.
constexpr float kFrameDelta = 1.0f / 30.0f;
// The driver's own bound on steps; a sequence never runs longer than this many.
constexpr int kMaxSteps = 4096;

std::string driverSource;
engine::GlSurface* view = nullptr;

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "bindings fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in)
        fail("cannot read the driver", path);
    return text.str();
}

// A small opaque picture the sprites and textures can load by name.
void writePicture(const std::string& path) {
    engine::PngImage image;
    image.width = 16;
    image.height = 16;
    for (int i = 0; i < image.width * image.height; ++i)
        image.rgba.insert(image.rgba.end(), {200, static_cast<unsigned char>(i), 40, 255});
    std::string error;
    if (!image.writeFile(path, &error))
        fail("cannot write the picture", error);
}

// The launch's registrations (application delegate steps 4 to 7) on a fresh state.
void registerLaunchModules(lua_State* L) {
    zelframe::registerEngineModules(L);
    zelframe::registerExtensionModules(L);
    zelframe::registerNativeModules(L);
    lua_pushinteger(L, 0);
    lua_setglobal(L, "_DEBUG_MODE");
}

// The functions and tables a bare state holds, so the driver walks only what was added.
void markBareState(lua_State* L) {
    if (luaL_dostring(L, R"(
        local bare = {}
        local function mark(t)
            if bare[t] then return end
            bare[t] = true
            for _, v in pairs(t) do
                if type(v) == "table" then mark(v) end
                if type(v) == "function" then bare[v] = true end
            end
        end
        -- tolua++'s own functions reach engine objects as the bindings do: fuzzed with them.
        local tolua = rawget(_G, "tolua")
        if tolua then bare[tolua] = true end
        mark(_G)
        if tolua then bare[tolua] = nil end
        for name in pairs(package.preload) do bare["preload:" .. name] = true end
        __fuzz_bare = bare)") != 0)
        fail("cannot mark the bare state", lua_tostring(L, -1));
}

// The native singletons scripts reach keep state across Lua states; each input starts them
// as a launch finds them.
void resetNative() {
    engine::SceneRunner::getInstance().end();
    engine::ActionManager::getInstance().removeAllActions();
    engine::AutoreleasePool::current().clear();
    zelframe::CNetEngine* net = zelframe::CNetEngine::create();
    if (net != nullptr) {
        net->UnInit();
        for (int type = zelframe::CNetEngine::TYPE_ONCONNECT;
             type <= zelframe::CNetEngine::TYPE_ONNOTIFY; ++type)
            net->unregisterScriptHandler(
                static_cast<zelframe::CNetEngine::NetEngineHandlerType>(type));
        net->SetSingleModeRun(false);
        net->SetBackgroudRun(false);
        net->setNetDisconnectWaitingTime(5);
    }
    engine::MainLoop& loop = engine::MainLoop::getInstance();
    loop.setGlSurface(view);
    loop.setFixedDeltaTime(kFrameDelta);
    loop.startAnimation();
    loop.resume();
}

// Calls the driver's function `name` with `arg` (or none); its one result as an integer.
int callDriver(lua_State* L, int driver, const char* name, const uint8_t* arg, size_t size) {
    lua_getfield(L, driver, name);
    int args = 0;
    if (arg != nullptr) {
        lua_pushlstring(L, reinterpret_cast<const char*>(arg), size);
        args = 1;
    }
    if (lua_pcall(L, args, 1, 0) != 0)
        fail("the driver failed", lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "?");
    const int result = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return result;
}

void checkTop(lua_State* L, int expected, const char* after) {
    if (lua_gettop(L) != expected)
        fail("the Lua stack is unbalanced", std::string("after ") + after + ": top " +
                                                std::to_string(lua_gettop(L)) + ", was " +
                                                std::to_string(expected));
}

// libFuzzer reads its flags after this target's initialisation. Unless the command line says
// otherwise, an input that runs longer than a second is a finding, and inputs may be long
// from the start: a sequence of a few calls already takes tens of bytes.
void addDefaultFlags(int* argc, char*** argv) {
    static char timeout[] = "-timeout=1";
    static char maxLen[] = "-max_len=2048";
    static char lenControl[] = "-len_control=0";
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    for (char* flag : {timeout, maxLen, lenControl}) {
        const size_t name = static_cast<size_t>(std::strchr(flag, '=') - flag + 1);
        bool given = false;
        for (int i = 1; i < *argc; ++i)
            given = given || std::strncmp((*argv)[i], flag, name) == 0;
        if (!given)
            args.push_back(flag);
    }
    *argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    *argv = args.data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    addDefaultFlags(argc, argv);
    engine::setLogSink([](const std::string&) {});
    const std::string& dir = zeltest::ScratchDir();
    writePicture(dir + "/tile.png");
    engine::FileSearch& files = engine::FileSearch::getInstance();
    files.setResourceRoot(dir + "/");
    files.setSearchPaths({dir + "/"});
    files.setWritablePath(dir + "/");
    view = engine::GlSurface::create("fuzz", 0.0f, 0.0f, 64.0f, 48.0f, 1.0f);
    if (view == nullptr)
        fail("no headless GL view", "EGL could not make one");
    engine::SceneRunner::getInstance().install(engine::MainLoop::getInstance());
    engine::ScriptEngine::getInstance().setErrorSink([](const std::string&) {});
    // Host names never reach the network: every lookup fails at once.
    if (zelframe::CNetEngine* net = zelframe::CNetEngine::create())
        net->setResolver([](const std::string&, sockaddr_storage&, socklen_t&) { return -2; });
    driverSource = readFile(ZEL_BINDINGS_DRIVER);
    // The last input's state goes before the leak check at exit looks.
    std::atexit([] {
        resetNative();
        engine::ScriptEngine::destroyInstance();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resetNative();
    engine::ScriptEngine& scripts = engine::ScriptEngine::getInstance();
    scripts.reset();
    lua_State* L = scripts.getLuaState();
    lua_settop(L, 0);
    markBareState(L);
    registerLaunchModules(L);
    checkTop(L, 0, "the launch's registrations");

    if (luaL_loadbuffer(L, driverSource.data(), driverSource.size(), "=bindings_driver") != 0)
        fail("the driver does not compile", lua_tostring(L, -1));
    if (lua_pcall(L, 0, 1, 0) != 0 || !lua_istable(L, -1))
        fail("the driver did not load", lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "");
    const int driver = lua_gettop(L);

    callDriver(L, driver, "start", data, size);
    checkTop(L, driver, "start");
    for (int step = 0; step < kMaxSteps; ++step) {
        const int frames = callDriver(L, driver, "step", nullptr, 0);
        checkTop(L, driver, "a step");
        if (frames < 0)
            break;
        for (int i = 0; i < frames; ++i) {
            engine::MainLoop::getInstance().mainLoop();
            scripts.endFrame();
            checkTop(L, driver, "a frame");
        }
    }
    lua_settop(L, 0);
    resetNative();
    // Closing the state frees what only Lua held, before the leak check looks (it does not
    // see into LuaJIT's own memory).
    scripts.reset();
    return 0;
}
