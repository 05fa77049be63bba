// The script engine: one LuaJIT state, script loading and the handler table.
#include "engine/script/ScriptEngine.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <tolua++.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

#include "engine/core/RefCounted.h"
#include "engine/script/ScriptLoaders.h"

namespace engine {
namespace {

// Registry field of the table from handler id to Lua function; its entry is what keeps a
// registered function from being garbage collected.
constexpr const char* kHandlers = "zel.handlers";
// Distinct error texts kept for counting repeats; errors that embed changing values
// (a frame number, an address) must not grow the table without bound.
constexpr size_t kMaxKeptErrors = 512;

ScriptEngine* instance = nullptr;

// Message handler: the error text followed by the stack traceback.
int traceback(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    if (message == nullptr) {
        // luaL_callmeta pushes a value only when the metafield exists, so index -1 is read only
        // after it succeeds.
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) {
            message = lua_tostring(L, -1);
        } else {
            message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
        }
    }
    // Level 1 starts the trace at the code that raised the error, leaving this handler out of it.
    luaL_traceback(L, L, message, 1);
    return 1;
}

// Positive indexes and pseudo-indexes pass through unchanged. With five values on the stack, -2
// becomes 5 - 2 + 1 = 4.
int absoluteIndex(lua_State* L, int index) {
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

}  // namespace

ScriptEngine& ScriptEngine::getInstance() {
    if (instance == nullptr) {
        instance = new ScriptEngine();
    }
    return *instance;
}

void ScriptEngine::destroyInstance() {
    // The pointer stays set while the destructor runs, because onObjectDestroyed() goes through it
    // to forget the objects that close() frees.
    delete instance;
    instance = nullptr;
}

// hardware_concurrency() may return 0 when the count is unknown; the clamp turns that into 1, and
// 16 processors into 4.
ScriptEngine::ScriptEngine()
    : plainBytecodeAllowed(ZEL_ALLOW_PLAIN_BYTECODE != 0),
      archiveThreads(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)) {
    open();
    RefCounted::setDestroyHook(&ScriptEngine::onObjectDestroyed);
}

ScriptEngine::~ScriptEngine() {
    close();  // with the hook still set: what closing frees is forgotten as it goes
    RefCounted::setDestroyHook(nullptr);
}

void ScriptEngine::onObjectDestroyed(RefCounted* object) {
    if (instance != nullptr) {
        instance->forgetObject(object);
    }
}

void ScriptEngine::open() {
    state = luaL_newstate();
    luaL_openlibs(state);
    // Must follow luaL_openlibs, which would otherwise put the stock load, loadstring, loadfile
    // and dofile back over these.
    installChunkLoaders(state, *this);
    tolua_open(state);
    lua_newtable(state);
    lua_setfield(state, LUA_REGISTRYINDEX, kHandlers);
    lua_pushlightuserdata(state, this);
    lua_setfield(state, LUA_REGISTRYINDEX, kOwnerKey);
}

void ScriptEngine::close() {
    // The scripts' references go while the state is whole: objects they free have their
    // userdata emptied, and destructors that reach Lua still find it.
    giveBackReferences();
    // Userdata of live objects die with the state; nothing is left to empty on destruction.
    pushed.clear();
    if (state != nullptr) {
        lua_close(state);
        state = nullptr;
    }
}

void ScriptEngine::reset() {
    close();
    key.clear();
    sign.clear();
    nextHandler = 1;
    errorCount = 0;
    archiveFailure.clear();
    lastErrorText.clear();
    firstErrorText.clear();
    repeatsByText.clear();
    plainBytecodeAllowed = ZEL_ALLOW_PLAIN_BYTECODE != 0;
    runtimeTypes.clear();
    shortNames.clear();
    resolved.clear();
    open();
}

void ScriptEngine::addSearchPath(const std::string& dir) {
    // One trailing slash is dropped, but a lone "/" is kept. "scripts/" puts
    // "scripts/?.lua;scripts/?/init.lua;" before the old path, so the directory added last is
    // searched first.
    std::string base = dir;
    if (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    lua_getglobal(state, "package");
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        return;
    }
    lua_getfield(state, -1, "path");
    const char* old = lua_tostring(state, -1);
    std::string path = base + "/?.lua;" + base + "/?/init.lua;" + (old != nullptr ? old : "");
    // The old path belongs to Lua, so it is popped only after its text has been copied into
    // `path`.
    lua_pop(state, 1);
    lua_pushlstring(state, path.data(), path.size());
    lua_setfield(state, -2, "path");
    lua_pop(state, 1);
}

void ScriptEngine::setXXTEAKeyAndSign(const char* keyBytes, int keyLen, const char* signBytes,
                                      int signLen) {
    // Built with an explicit length, so zero bytes inside the key or the sign are kept.
    key =
        keyBytes != nullptr && keyLen > 0 ? std::string(keyBytes, static_cast<size_t>(keyLen)) : "";
    sign = signBytes != nullptr && signLen > 0
               ? std::string(signBytes, static_cast<size_t>(signLen))
               : "";
}

bool ScriptEngine::isModuleLoaded(const std::string& name) const {
    // The registry's own reference to package.loaded, which still works if a script reassigns the
    // global `package`.
    lua_getfield(state, LUA_REGISTRYINDEX, "_LOADED");
    bool loaded = false;
    if (lua_istable(state, -1)) {
        lua_getfield(state, -1, name.c_str());
        loaded = !lua_isnil(state, -1);
        lua_pop(state, 1);
    }
    lua_pop(state, 1);
    return loaded;
}

int ScriptEngine::executeString(const std::string& code) {
    int status =
        loadScriptChunk(state, code.data(), code.size(), code.c_str(), nullptr, "executed string");
    if (status != 0) {
        // A compile error never reaches protectedCall(), so it is reported here, without a
        // traceback.
        reportError(lua_tostring(state, -1) != nullptr ? lua_tostring(state, -1) : "");
        lua_pop(state, 1);
        return status;
    }
    return protectedCall(0, 0);
}

// The message handler has to sit below the function. With the function in slot 5 and two arguments
// above it, base is 7 - 2 = 5: traceback takes slot 5, the function moves to 6, and results start
// at 6 until the handler is removed. On failure the error value is popped and no results are left,
// so callers must check the status before reading any.
int ScriptEngine::protectedCall(int numArgs, int numResults) {
    int base = lua_gettop(state) - numArgs;  // the function's slot
    lua_pushcfunction(state, traceback);
    lua_insert(state, base);
    int status = lua_pcall(state, numArgs, numResults, base);
    if (status != 0) {
        const char* text = lua_tostring(state, -1);
        reportError(text != nullptr ? text : "(no error text)");
        lua_pop(state, 1);
    }
    lua_remove(state, base);
    return status;
}

int ScriptEngine::toHandler(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TFUNCTION) {
        return 0;
    }
    // Fixed before the handler table is pushed, since a relative index such as -1 would then point
    // at that table. Registering the same function twice gives two independent ids.
    index = absoluteIndex(L, index);
    int handler = nextHandler++;
    lua_getfield(L, LUA_REGISTRYINDEX, kHandlers);
    lua_pushvalue(L, index);
    lua_rawseti(L, -2, handler);
    lua_pop(L, 1);
    return handler;
}

void ScriptEngine::removeHandler(int handler) {
    lua_getfield(state, LUA_REGISTRYINDEX, kHandlers);
    lua_pushnil(state);
    lua_rawseti(state, -2, handler);
    lua_pop(state, 1);
}

bool ScriptEngine::pushHandler(int handler) {
    lua_getfield(state, LUA_REGISTRYINDEX, kHandlers);
    lua_rawgeti(state, -1, handler);
    lua_remove(state, -2);
    // An unknown or removed id reads as nil, which is popped so the stack is as the caller left
    // it.
    if (lua_type(state, -1) != LUA_TFUNCTION) {
        lua_pop(state, 1);
        return false;
    }
    return true;
}

int ScriptEngine::executeFunctionByHandler(int handler, int numArgs) {
    if (!pushHandler(handler)) {
        // The arguments are consumed on this path too, keeping the stack balanced whether or not
        // the handler exists.
        lua_pop(state, numArgs);
        return 0;
    }
    // pushHandler() leaves the function above its arguments, while a call needs it below: a, b, f
    // becomes f, a, b.
    lua_insert(state, -(numArgs + 1));
    if (protectedCall(numArgs, 1) != 0) {
        return 0;
    }
    int result = 0;
    // Tests the exact type, so a string such as "5" gives 0 and is not converted.
    if (lua_type(state, -1) == LUA_TNUMBER) {
        result = static_cast<int>(lua_tointeger(state, -1));
    } else if (lua_type(state, -1) == LUA_TBOOLEAN) {
        result = lua_toboolean(state, -1);
    }
    lua_pop(state, 1);
    return result;
}

void ScriptEngine::reportError(const std::string& text) {
    ++errorCount;
    lastErrorText = text;
    if (errorCount == 1) {
        firstErrorText = text;
    }
    // A new text arriving at a full table first flushes the pending counts, then empties it. Texts
    // seen earlier are afterwards reported in full again, and their runs of frames start over.
    if (repeatsByText.size() >= kMaxKeptErrors && repeatsByText.count(text) == 0) {
        reportRepeats();
        repeatsByText.clear();
    }
    // Three identical errors give one full report and a pending count of 2.
    auto [entry, added] = repeatsByText.try_emplace(text);
    entry->second.thisFrame = true;
    if (added) {
        report("[LUA ERROR] " + text);
    } else {
        ++entry->second.pending;
    }
}

void ScriptEngine::reportRepeatsOf(const std::string& text, Repeats& repeats) {
    if (repeats.pending == 0) {
        return;
    }
    // Only the first line is repeated, leaving out the traceback; without a newline, find()
    // returns npos and the whole text is used.
    report("[LUA ERROR] repeated " + std::to_string(repeats.pending) +
           " times: " + text.substr(0, text.find('\n')));
    repeats.pending = 0;
}

// An error raised once in each of frames 1 to 3 is reported in full in frame 1 and summed up as
// "repeated 2 times" at the end of frame 4. Several errors with one text in a frame each add to
// the count but extend the run by one frame.
void ScriptEngine::endFrame(double frameSeconds) {
    for (auto& [text, repeats] : repeatsByText) {
        if (repeats.thisFrame) {
            ++repeats.framesInARow;
            repeats.secondsInARow += frameSeconds;
        } else {
            reportRepeatsOf(text, repeats);
            repeats.framesInARow = 0;
            repeats.secondsInARow = 0.0;
        }
        repeats.thisFrame = false;
    }
}

ScriptEngine::RepeatedError ScriptEngine::longestRepeatedError() const {
    RepeatedError longest;
    for (const auto& [text, repeats] : repeatsByText) {
        if (repeats.framesInARow == 0) {
            continue;
        }
        // When frames are ended with the default 0.0 seconds, every run ties on time and the frame
        // count decides. A full tie keeps the earlier text in map order.
        if (repeats.secondsInARow > longest.seconds ||
            (repeats.secondsInARow == longest.seconds && repeats.framesInARow > longest.frames)) {
            longest.text = text.substr(0, text.find('\n'));
            longest.frames = repeats.framesInARow;
            longest.seconds = repeats.secondsInARow;
        }
    }
    return longest;
}

// Zeroes the counts but keeps the entries, so a text that comes back later is still only counted.
void ScriptEngine::reportRepeats() {
    for (auto& [text, repeats] : repeatsByText) {
        reportRepeatsOf(text, repeats);
    }
}

void ScriptEngine::report(const std::string& line) {
    if (errorSink) {
        errorSink(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
}

}  // namespace engine
