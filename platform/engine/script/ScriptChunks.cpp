// Loading chunks from files and zip archives, with the optional sign + XXTEA layer.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstring>
#include <memory>

#include "engine/core/Log.h"
#include "engine/files/FileSearch.h"
#include "engine/script/ScriptEngine.h"
#include "engine/zip/Xxtea.h"
#include "engine/zip/ZipArchive.h"

namespace engine {
namespace {

bool endsWith(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    // The size test comes first, as text.size() - n would wrap around for a text shorter than the
    // suffix.
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// "a/b.lua" -> "a.b"
std::string moduleName(const std::string& entry) {
    // Cuts the four characters of ".lua", so the caller has to check the ending first. An entry
    // "net/init.lua" becomes "net.init", not "net".
    std::string name = entry.substr(0, entry.size() - 4);
    for (char& c : name) {
        if (c == '/' || c == '\\') {
            c = '.';
        }
    }
    return name;
}

// Compiles a chunk, skipping a UTF-8 byte-order mark that editors like to leave.
int loadChunk(lua_State* L, const std::vector<unsigned char>& bytes, const std::string& name) {
    const char* data = reinterpret_cast<const char*>(bytes.data());
    size_t size = bytes.size();
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
        data += 3;
        size -= 3;
    }
    // The "@" marks the name as a file name for Lua, so messages begin with it, as in
    // "a/b.lua:12:". One value is left on the stack, the function or the error message.
    return luaL_loadbuffer(L, data, size, ("@" + name).c_str());
}

}  // namespace

// Passes the bytes through unchanged unless a key and a sign are both set and the bytes start with
// the sign; then it decrypts what follows the sign. With a 4-byte sign, a 100-byte file hands 96
// bytes to the cipher. An empty optional means that decryption failed, not that the bytes were
// unsigned.
std::optional<std::vector<unsigned char>> ScriptEngine::unsign(std::vector<unsigned char> bytes,
                                                               bool* wasSigned) const {
    bool isSigned = !key_.empty() && !sign_.empty() && bytes.size() >= sign_.size() &&
                    std::memcmp(bytes.data(), sign_.data(), sign_.size()) == 0;
    if (wasSigned != nullptr) {
        *wasSigned = isSigned;
    }
    if (!isSigned) {
        return bytes;
    }
    return Xxtea::decrypt(bytes.data() + sign_.size(), bytes.size() - sign_.size(), key_.data(),
                          key_.size());
}

// The archive as a whole may be signed, and each script entry in it as well, since unsign() runs
// on both. Chunks are only compiled here; a module runs when a script first requires it.
bool ScriptEngine::loadChunksFromZIP(const std::string& name) {
    std::vector<unsigned char> file = FileSearch::getInstance().getDataFromFile(name);
    if (file.empty()) {
        return false;
    }
    std::optional<std::vector<unsigned char>> plain = unsign(std::move(file));
    if (!plain) {
        log("script archive %s does not decrypt with the script key", name.c_str());
        return false;
    }
    std::unique_ptr<ZipArchive> archive = ZipArchive::openMemory(std::move(*plain));
    if (!archive) {
        return false;
    }
    // Compile everything first so that a bad chunk leaves package.preload as it was.
    int top = lua_gettop(state_);
    lua_newtable(state_);
    for (const std::string& entry : archive->entryNames()) {
        if (!endsWith(entry, ".lua")) {
            continue;
        }
        std::optional<std::vector<unsigned char>> bytes = archive->readEntry(entry);
        if (bytes) {
            bytes = unsign(std::move(*bytes));
        }
        if (!bytes) {
            log("script archive %s: entry %s cannot be read", name.c_str(), entry.c_str());
            lua_settop(state_, top);
            return false;
        }
        if (loadChunk(state_, *bytes, entry) != 0) {
            const char* text = lua_tostring(state_, -1);
            reportError(text != nullptr ? text : entry);
            lua_settop(state_, top);
            return false;
        }
        // Pops the chunk into the table; of two entries with the same module name the later one
        // stays.
        lua_setfield(state_, -2, moduleName(entry).c_str());
    }
    lua_getglobal(state_, "package");
    lua_getfield(state_, -1, "preload");
    if (!lua_istable(state_, -1)) {
        lua_settop(state_, top);
        return false;
    }
    lua_pushnil(state_);
    while (lua_next(state_, top + 1) != 0) {  // stack: chunks package preload key value
        // lua_rawset takes the copied key and the value, which leaves the original key for the
        // next lua_next. A module name already in preload is overwritten.
        lua_pushvalue(state_, -2);
        lua_insert(state_, -2);
        lua_rawset(state_, top + 3);
    }
    lua_settop(state_, top);
    return true;
}

// Returns 0 on success, LUA_ERRFILE when the file is not found or does not decrypt, otherwise
// Lua's own status. A failure has already been reported when this returns.
int ScriptEngine::executeScriptFile(const std::string& name) {
    FileSearch& files = FileSearch::getInstance();
    std::string path = files.fullPathForFilename(name);
    if (path.empty()) {
        reportError("cannot find script file " + name);
        return LUA_ERRFILE;
    }
    std::optional<std::vector<unsigned char>> bytes = unsign(files.getDataFromFile(path));
    if (!bytes) {
        reportError("script file " + name + " does not decrypt with the script key");
        return LUA_ERRFILE;
    }
    int status = loadChunk(state_, *bytes, name);
    if (status != 0) {
        const char* text = lua_tostring(state_, -1);
        reportError(text != nullptr ? text : name);
        lua_pop(state_, 1);
        return status;
    }
    return protectedCall(0, 0);
}

}  // namespace engine
