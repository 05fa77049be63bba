// The script archive loader on arbitrary archive bytes, the whole file and its entries
// possibly sealed (sign + XXTEA with the build's script key): zip reading, entry reading,
// decryption and chunk loading never crash, and a refused archive leaves package.preload as
// it was.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/files/FileSearch.h"
#include "engine/script/ScriptEngine.h"
#include "engine/zip/ZipArchive.h"
#include "support/Scratch.h"
#include "zel/build_settings.h"

namespace {

// LuaJIT runs bytecode unverified, so only sealed content may hold it, and this harness holds
// the key that seals. Inputs whose entries (once opened) start like bytecode say nothing about
// the loader and are skipped.
bool holdsBytecode(const uint8_t* data, size_t size) {
    engine::ScriptEngine& engine = engine::ScriptEngine::getInstance();
    auto plain = engine.unsign(std::vector<unsigned char>(data, data + size));
    if (!plain)
        return false;
    auto archive = engine::ZipArchive::openMemory(std::move(*plain));
    if (!archive)
        return false;
    for (const std::string& name : archive->entryNames()) {
        auto bytes = archive->readEntry(name);
        if (bytes)
            bytes = engine.unsign(std::move(*bytes));
        if (bytes && !bytes->empty() && (*bytes)[0] == LUA_SIGNATURE[0])
            return true;
    }
    return false;
}

int preloadCount(lua_State* L) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    int n = 0;
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        lua_pop(L, 1);
        n++;
    }
    lua_pop(L, 2);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogSink([](const std::string&) {});
    engine::FileSearch& files = engine::FileSearch::getInstance();
    files.setResourceRoot(zeltest::ScratchDir());
    files.setSearchPaths({""});
    engine::ScriptEngine& engine = engine::ScriptEngine::getInstance();
    engine.setErrorSink([](const std::string&) {});
    engine.setXXTEAKeyAndSign(ZEL_SCRIPT_KEY, static_cast<int>(std::strlen(ZEL_SCRIPT_KEY)),
                              ZEL_SCRIPT_SIGN, static_cast<int>(std::strlen(ZEL_SCRIPT_SIGN)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (holdsBytecode(data, size))
        return 0;
    zeltest::WriteFile(zeltest::ScratchDir() + "/launcher.lib", data, size);
    engine::ScriptEngine& engine = engine::ScriptEngine::getInstance();
    lua_State* L = engine.getLuaState();
    const int before = preloadCount(L);
    if (!engine.loadChunksFromZIP("launcher.lib") && preloadCount(L) != before)
        std::abort();  // a refused archive must add nothing
    // Keep the state small: forget what this input entered.
    luaL_dostring(L, "for k in pairs(package.preload) do package.preload[k] = nil end");
    lua_settop(L, 0);
    return 0;
}
