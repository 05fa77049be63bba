// The launch's optional script modules, registered in launch order.
#include "LaunchModules.h"

#include <lua.hpp>

#include <string>

#include "OpenGlEffect/lua/lua_opengl_effect_auto.h"
#include "crypto/lua/CryptoLua.h"
#include "crypto/lua/HelperFuncLua.h"
#include "engine/framework/DeviceTable.h"
#include "engine/framework/HttpTable.h"
#include "engine/framework/NetworkTable.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/UiBindings.h"
#include "engine/script/EngineModules.h"
#include "engine/script/ScriptEngine.h"
#include "hello/lua/lua_hello_auto.h"
#include "luamods/luamods.h"
#include "net/lua/lua_NetEngine.h"
#include "sdk/lua/lua_SdkManager.h"
#include "video/lua/lua_VideoView.h"
#include "voice/lua/VoiceSimulationLua.h"

namespace zelframe {

extern "C" {
int luaopen_cjson_safe(lua_State* L);
int luaopen_zlib(lua_State* L);
int luaopen_lfs(lua_State* L);
int luaopen_lpeg(lua_State* L);
}

namespace {

// Registration functions differ in what they leave on the stack; none of it is wanted.
template <typename Register>
void registerBalanced(lua_State* L, Register&& registration) {
    const int top = lua_gettop(L);
    registration(L);
    lua_settop(L, top);
}

}  // namespace

void registerEngineModules(lua_State* L) {
    lua_module_register(L);  // network; sound, scene reader, armatures, skeletal animation
                             // and the audio engine have no desktop counterpart
    registerBalanced(L, registerEngineUi);   // UI widgets (the engine's video player and
    registerBalanced(L, registerVideoView);  // web view left out), with the video view
}

void registerExtensionModules(lua_State* L) {
    lua_preload_module(L, "cjson", luaopen_cjson_safe);
    lua_preload_module(L, "zlib", luaopen_zlib);
    lua_preload_module(L, "pack", luaopen_pack);
    lua_preload_module(L, "lfs", luaopen_lfs);
    lua_preload_module(L, "lsqlite3", luaopen_lsqlite3);
}

void registerNativeModules(lua_State* L) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    if (lua_istable(L, -1)) {
        registerBalanced(L, registerEngineBindings);  // 1: the engine's own bindings
        registerBalanced(L, registerCryptoTable);     // 2: the framework's extra package:
        registerBalanced(L, registerNetworkTable);    //    crypto, network status, device
        registerBalanced(L, registerDeviceTable);     //    functions and HTTP requests
        registerBalanced(L, registerHttpTable);
        // 3 to 5 (sprite filter, nanovg) have no desktop counterpart.
        registerBalanced(L, luaopen_HelperFunc_luabinding);  // 6
        registerBalanced(L, luaopen_NetEngine_luabinding);   // 7
        registerBalanced(L, luaopen_SdkManager_luabinding);  // 8
        // Desktop stand-in only: the simulated voice engine's remote side, for the demo.
        registerBalanced(L, registerVoiceSimulation);
        registerBalanced(L, register_all_Hello);          // 9
        registerBalanced(L, register_all_opengl_effect);  // 10
        registerBalanced(L, register_pbc_module);         // 11
        registerBalanced(L, luaopen_lpeg);                // 12
    }
    lua_pop(L, 1);
}

void addEntryScriptSearchPaths(const char* fullPath) {
    std::string path = fullPath != nullptr ? fullPath : "";
    for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\')) {
        path[at] = '/';
    }
    const size_t p = path.find_last_of("/\\");
    if (p == std::string::npos) {
        return;
    }
    const std::string dir = path.substr(0, p);
    engine::ScriptEngine& scripts = engine::ScriptEngine::getInstance();
    scripts.addSearchPath(dir);
    const size_t q = dir.find_last_of("/\\");
    if (q != std::string::npos) {
        scripts.addSearchPath(dir.substr(0, q));
    }
}

}  // namespace zelframe
