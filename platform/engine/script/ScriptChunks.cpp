// Loading chunks from files and zip archives, with the optional sign + XXTEA layer. Seals are
// opened where the bytes lie; entries are read and unsealed on helper threads while the
// calling thread, the only one that touches Lua, compiles them in archive order.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/core/Log.h"
#include "engine/files/FileSearch.h"
#include "engine/script/OrderedWork.h"
#include "engine/script/ScriptEngine.h"
#include "engine/zip/Xxtea.h"
#include "engine/zip/ZipArchive.h"
#include "engine/zip/ZipDirectory.h"

namespace engine {
namespace {

// How far the archive's helper threads may read ahead of the compiling thread, in bytes of
// entries: what a load holds beyond the archive itself.
constexpr uint64_t kReadAheadBytes = 4u << 20;

bool endsWith(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    // The size test comes first, as text.size() - n would wrap around for a text shorter than the
    // suffix.
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// "a/b.lua" -> "a.b", into `name` (its storage reused from entry to entry).
void moduleNameInto(const std::string& entry, std::string& name) {
    name.assign(entry, 0, entry.size() - 4);
    for (char& c : name) {
        if (c == '/' || c == '\\') {
            c = '.';
        }
    }
}

// 32 lowercase hex digits up front: sealed, but not with our sign.
bool looksSealed(const unsigned char* data, size_t size) {
    if (size < 32) {
        return false;
    }
    for (size_t i = 0; i < 32; ++i) {
        const unsigned char c = data[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// Stops the collector for a scope (unless it was stopped already) and restarts it after.
class GcPause {
public:
    explicit GcPause(lua_State* L) : state(L), wasRunning(lua_gc(L, LUA_GCISRUNNING, 0) != 0) {
        lua_gc(state, LUA_GCSTOP, 0);
    }
    GcPause(const GcPause&) = delete;
    GcPause& operator=(const GcPause&) = delete;
    ~GcPause() {
        if (wasRunning) {
            lua_gc(state, LUA_GCRESTART, 0);
        }
    }

private:
    lua_State* state;
    bool wasRunning;
};

// A chunk name as Lua shows it in messages: "@file" and "=name" without their mark, other
// names (a chunk's own source) as [string "first line"], and bytes that are no text as
// [string].
std::string shownName(const char* chunkName) {
    if (chunkName[0] == '@' || chunkName[0] == '=') {
        return chunkName + 1;
    }
    std::string line;
    for (const char* c = chunkName; *c != '\0' && *c != '\n' && *c != '\r'; ++c) {
        if (static_cast<unsigned char>(*c) < 0x20 || line.size() >= 40) {
            return line.empty() ? "[string]" : "[string \"" + line + "...\"]";
        }
        line.push_back(*c);
    }
    return "[string \"" + line + "\"]";
}

// Length of the UTF-8 byte-order mark that editors like to leave at the start, or 0.
size_t byteOrderMark(const unsigned char* data, size_t size) {
    return size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

// Whether the chunk, past any byte-order mark, is LuaJIT bytecode.
bool holdsBytecode(const unsigned char* data, size_t size) {
    const size_t mark = byteOrderMark(data, size);
    return size > mark && data[mark] == LUA_SIGNATURE[0];
}

}  // namespace

bool ScriptEngine::isSealed(const unsigned char* data, size_t size) const {
    return !key.empty() && !sign.empty() && size >= sign.size() &&
           std::memcmp(data, sign.data(), sign.size()) == 0;
}

std::optional<ScriptEngine::Opened> ScriptEngine::openSeal(unsigned char* data, size_t size) const {
    if (!isSealed(data, size)) {
        return Opened{0, size, false};
    }
    const size_t offset = sign.size();
    std::optional<size_t> length =
        Xxtea::decryptInPlace(data + offset, size - offset, key.data(), key.size());
    if (!length) {
        return std::nullopt;
    }
    return Opened{offset, *length, true};
}

std::optional<std::vector<unsigned char>> ScriptEngine::unsign(std::vector<unsigned char> bytes,
                                                               bool* wasSigned) const {
    if (wasSigned != nullptr) {
        *wasSigned = isSealed(bytes.data(), bytes.size());
    }
    std::optional<Opened> opened = openSeal(bytes.data(), bytes.size());
    if (!opened) {
        return std::nullopt;
    }
    if (opened->sealed) {
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(opened->offset));
        bytes.resize(opened->size);
    }
    return bytes;
}

// Compiles a chunk, skipping a UTF-8 byte-order mark that editors like to leave. Unsealed
// bytes load as source only; bytecode among them is refused (the reason in `refusal`)
// before LuaJIT sees it, and the "t" mode stands guard behind that check.
int ScriptEngine::loadChunk(const unsigned char* data, size_t size, const std::string& name,
                            bool sealed, std::string* refusal) {
    const bool bytecodeAllowed = sealed || plainBytecodeAllowed;
    if (!bytecodeAllowed && holdsBytecode(data, size)) {
        *refusal = name + " holds bytecode but is not sealed";
        return LUA_ERRSYNTAX;
    }
    const size_t mark = byteOrderMark(data, size);
    data += mark;
    size -= mark;
    return luaL_loadbufferx(state, reinterpret_cast<const char*>(data), size, ("@" + name).c_str(),
                            bytecodeAllowed ? "bt" : "t");
}

int ScriptEngine::loadScriptChunk(lua_State* L, const char* data, size_t size,
                                  const char* chunkName, const char* mode, const char* unnamedAs) {
    try {
        return compileScriptChunk(L, data, size, chunkName, mode, unnamedAs);
    } catch (const std::exception&) {
        lua_pushliteral(L, "not enough memory");
        return LUA_ERRMEM;
    }
}

int ScriptEngine::compileScriptChunk(lua_State* L, const char* data, size_t size,
                                     const char* chunkName, const char* mode,
                                     const char* unnamedAs) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::vector<unsigned char> opened;
    const bool sealed = isSealed(bytes, size);
    if (sealed) {
        opened.assign(bytes, bytes + size);
        std::optional<Opened> plain = openSeal(opened.data(), opened.size());
        if (!plain) {
            const std::string text =
                shownName(chunkName) + ": does not decrypt with the script key";
            lua_pushlstring(L, text.data(), text.size());
            return LUA_ERRSYNTAX;
        }
        bytes = opened.data() + plain->offset;
        size = plain->size;
    }
    std::string allowed = mode != nullptr ? mode : "bt";
    if (!sealed && !plainBytecodeAllowed) {
        if (holdsBytecode(bytes, size) && allowed.find('b') != std::string::npos) {
            const std::string text = (unnamedAs != nullptr ? unnamedAs : shownName(chunkName)) +
                                     ": bytecode refused: only sealed scripts may hold bytecode";
            lua_pushlstring(L, text.data(), text.size());
            return LUA_ERRSYNTAX;
        }
        // LuaJIT checks the mode before it reads a chunk: the guard behind the check above.
        allowed.erase(std::remove(allowed.begin(), allowed.end(), 'b'), allowed.end());
    }
    return luaL_loadbufferx(L, reinterpret_cast<const char*>(bytes), size, chunkName,
                            allowed.c_str());
}

bool ScriptEngine::loadChunksFromZIP(const std::string& name) {
    archiveFailure.clear();
    FileSearch& files = FileSearch::getInstance();
    const std::string path = files.fullPathForFilename(name);
    auto fail = [&](const std::string& reason) {
        archiveFailure = (path.empty() ? name : path) + ": " + reason;
        return false;
    };
    if (path.empty()) {
        return fail("not found");
    }
    // What the helpers read and write, declared before them so that it outlives them.
    struct Slot {
        std::optional<Opened> opened;
        unsigned char* bytes = nullptr;
        std::unique_ptr<unsigned char[]> inflated;  // a deflated entry's bytes
    };
    std::vector<unsigned char> file;
    std::optional<ZipDirectory> directory;
    std::vector<const ZipDirectory::Entry*> lua;
    std::vector<Slot> slots;
    // The helpers start now and wait, so their start-up overlaps reading the archive.
    OrderedWork work(archiveThreads);

    file = files.getDataFromFile(path);
    if (file.empty()) {
        return fail("empty or unreadable");
    }
    std::optional<Opened> plain = openSeal(file.data(), file.size());
    if (!plain) {
        log("script archive %s does not decrypt with the script key", name.c_str());
        return fail("does not decrypt with the script key");
    }
    const bool archiveSealed = plain->sealed;
    const bool foreignSeal = !archiveSealed && looksSealed(file.data(), file.size());
    unsigned char* zip = file.data() + plain->offset;
    directory = ZipDirectory::read(zip, plain->size);
    if (!directory) {
        return loadWithLibzip(name, std::move(file), plain->offset, plain->size, archiveSealed,
                              foreignSeal, fail);
    }

    // The plain shape: entries are read and unsealed on several threads while this one
    // compiles those already done, in archive order. Entries up to the first that the limits
    // refuse are read; that one is refused (and logged) when its turn comes.
    const ZipLimits limits = ZipLimits::defaults();
    std::vector<std::string> luaNames;
    for (const ZipDirectory::Entry& entry : directory->entries()) {
        if (endsWith(entry.name, ".lua")) {
            lua.push_back(&entry);
            luaNames.push_back(entry.name);
        }
    }
    std::vector<uint64_t> readBefore(lua.size() + 1, 0);
    size_t readable = 0;
    for (; readable < lua.size(); ++readable) {
        if (!limits.within(lua[readable]->size, readBefore[readable])) {
            break;
        }
        readBefore[readable + 1] = readBefore[readable] + lua[readable]->size;
    }
    // Stored entries are unsealed where they lie, deflated ones inflate into blocks of their
    // own, freed once compiled; the helpers keep at most kReadAheadBytes ahead of the compiler.
    slots.resize(readable);
    std::vector<uint64_t> weights(readable);
    for (size_t index = 0; index < readable; ++index) {
        weights[index] = lua[index]->size;
    }
    // Helpers may still run a job while this function returns: the job uses only what was
    // declared before `work`, and the archive's address by value.
    work.start(weights, kReadAheadBytes, [this, zip, &lua, &slots](size_t index) {
        const ZipDirectory::Entry& entry = *lua[index];
        Slot& slot = slots[index];
        const auto size = static_cast<size_t>(entry.size);
        bool intact = false;
        if (entry.method == 0) {
            slot.bytes = zip + entry.dataOffset;
            intact = ZipDirectory::storedIntact(zip, entry);
        } else {
            slot.inflated.reset(new (std::nothrow) unsigned char[size > 0 ? size : 1]);
            slot.bytes = slot.inflated.get();
            intact = slot.bytes != nullptr && ZipDirectory::extract(zip, entry, slot.bytes);
        }
        if (intact) {
            slot.opened = openSeal(slot.bytes, size);
        }
    });
    return compileEntries(
        name, luaNames,
        [&](size_t index) -> std::optional<EntryBytes> {
            if (index >= readable) {
                limits.admits(luaNames[index].c_str(), lua[index]->size, readBefore[index]);
                return std::nullopt;
            }
            work.waitFor(index);
            if (index > 0) {
                slots[index - 1].inflated.reset();  // compiled: LuaJIT keeps no pointer into it
            }
            const Slot& slot = slots[index];
            if (!slot.opened) {
                return std::nullopt;
            }
            return EntryBytes{slot.bytes + slot.opened->offset, slot.opened->size,
                              slot.opened->sealed};
        },
        archiveSealed, fail);
}

// Archives of any other shape, read entry by entry through libzip into one reused buffer.
bool ScriptEngine::loadWithLibzip(const std::string& name, std::vector<unsigned char> file,
                                  size_t offset, size_t size, bool archiveSealed, bool foreignSeal,
                                  const std::function<bool(const std::string&)>& fail) {
    std::string notOpened;
    std::unique_ptr<ZipArchive> archive =
        ZipArchive::openMemory(std::move(file), offset, size, &notOpened);
    if (!archive) {
        return fail(foreignSeal ? "sealed with another sign" : notOpened);
    }
    std::vector<size_t> indices;
    std::vector<std::string> luaNames;
    const std::vector<std::string> entries = archive->entryNames();
    for (size_t index = 0; index < entries.size(); ++index) {
        if (endsWith(entries[index], ".lua")) {
            indices.push_back(index);
            luaNames.push_back(entries[index]);
        }
    }
    std::vector<unsigned char> bytes;
    return compileEntries(
        name, luaNames,
        [&](size_t luaIndex) -> std::optional<EntryBytes> {
            if (!archive->readEntryInto(indices[luaIndex], bytes)) {
                return std::nullopt;
            }
            std::optional<Opened> chunk = openSeal(bytes.data(), bytes.size());
            if (!chunk) {
                return std::nullopt;
            }
            return EntryBytes{bytes.data() + chunk->offset, chunk->size, chunk->sealed};
        },
        archiveSealed, fail);
}

// Compiles every .lua entry in order, then enters them all in package.preload; the first
// entry that cannot be read or compiled leaves package.preload as it was.
bool ScriptEngine::compileEntries(const std::string& name,
                                  const std::vector<std::string>& luaEntries,
                                  const EntryReader& read, bool archiveSealed,
                                  const std::function<bool(const std::string&)>& fail) {
    // All that is made here is kept, so collecting while loading would only walk it again and
    // again as it grows: the collector waits until the archive is in.
    GcPause pause(state);
    int top = lua_gettop(state);
    lua_createtable(state, 0, static_cast<int>(std::min<size_t>(luaEntries.size(), 1u << 20)));
    std::string module;
    for (size_t index = 0; index < luaEntries.size(); ++index) {
        const std::string& entry = luaEntries[index];
        const std::optional<EntryBytes> chunk = read(index);
        if (!chunk) {
            log("script archive %s: entry %s cannot be read", name.c_str(), entry.c_str());
            lua_settop(state, top);
            return fail("entry " + entry + " cannot be read");
        }
        std::string refusal;
        if (loadChunk(chunk->data, chunk->size, entry, archiveSealed || chunk->sealed, &refusal) !=
            0) {
            if (!refusal.empty()) {
                log("script archive %s: entry %s; refused: plain entries load as source only",
                    name.c_str(), refusal.c_str());
                lua_settop(state, top);
                return fail("entry " + refusal);
            }
            const char* text = lua_tostring(state, -1);
            const std::string error = text != nullptr ? text : entry;
            reportError(error);
            lua_settop(state, top);
            return fail(error);
        }
        moduleNameInto(entry, module);
        lua_setfield(state, -2, module.c_str());
    }
    lua_getglobal(state, "package");
    lua_getfield(state, -1, "preload");
    if (!lua_istable(state, -1)) {
        lua_settop(state, top);
        return fail("package.preload is not a table");
    }
    lua_pushnil(state);
    while (lua_next(state, top + 1) != 0) {  // stack: chunks package preload key value
        lua_pushvalue(state, -2);
        lua_insert(state, -2);
        lua_rawset(state, top + 3);
    }
    lua_settop(state, top);
    return true;
}

int ScriptEngine::executeScriptFile(const std::string& name) {
    FileSearch& files = FileSearch::getInstance();
    std::string path = files.fullPathForFilename(name);
    if (path.empty()) {
        reportError("cannot find script file " + name);
        return LUA_ERRFILE;
    }
    std::vector<unsigned char> bytes = files.getDataFromFile(path);
    std::optional<Opened> plain = openSeal(bytes.data(), bytes.size());
    if (!plain) {
        reportError("script file " + name + " does not decrypt with the script key");
        return LUA_ERRFILE;
    }
    std::string refusal;
    int status =
        loadChunk(bytes.data() + plain->offset, plain->size, name, plain->sealed, &refusal);
    if (status != 0) {
        if (!refusal.empty()) {
            reportError("script file " + refusal + "; refused");
            return status;
        }
        const char* text = lua_tostring(state, -1);
        reportError(text != nullptr ? text : name);
        lua_pop(state, 1);
        return status;
    }
    return protectedCall(0, 0);
}

}  // namespace engine
