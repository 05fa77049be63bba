#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

struct lua_State;

namespace engine {

class RefCounted;

/// The script engine: one LuaJIT state with tolua++ opened, used from the main thread only.
class ScriptEngine {
public:
    /// Receives the text of each error that escaped a script call (no trailing newline).
    using ErrorSink = std::function<void(const std::string& text)>;
    /// Tells whether an engine object is an instance of one registered native class.
    using InstanceCheck = bool (*)(const RefCounted* object);

    /// The process's one script engine, created (with a fresh Lua state) on first use.
    static ScriptEngine& getInstance();
    /// Closes the state as reset() does and deletes the instance; the next getInstance()
    /// makes a new one.
    static void destroyInstance();

    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    /// The Lua state.
    lua_State* getLuaState() const { return state; }
    /// Closes the Lua state and starts a fresh one: handlers, key, sign, error count, the
    /// last archive failure and the two type registries are cleared, the bytecode rule goes
    /// back to the build setting, the error sink is kept. The references the scripts held
    /// (retain(), adoption, objects kept alive) are released first, once each.
    void reset();

    /// Prepends dir/?.lua and dir/?/init.lua to package.path.
    void addSearchPath(const std::string& dir);

    /// Sets the XXTEA key and the sign that marks encrypted archives and entries; a null
    /// pointer or a non-positive length clears that value.
    void setXXTEAKeyAndSign(const char* keyBytes, int keyLen, const char* signBytes, int signLen);
    /// The XXTEA key (empty when none is set).
    const std::string& getXXTEAKey() const { return key; }
    /// The sign (empty when none is set).
    const std::string& getXXTEASign() const { return sign; }
    /// Bytes that begin with the sign, XXTEA-decrypted after it; other bytes as they are;
    /// nothing when signed bytes do not decrypt. Needs both key and sign set to decrypt.
    std::optional<std::vector<unsigned char>> unsign(std::vector<unsigned char> bytes,
                                                     bool* wasSigned = nullptr) const;

    /// Reads a zip archive through the file-search service (the whole file may be signed)
    /// and enters every entry a/b.lua as package.preload["a.b"] (signed entries decrypted).
    /// False, with package.preload unchanged, when the file is missing, is not a zip, does
    /// not decrypt, a chunk fails to compile (that error is reported) or an entry holds
    /// bytecode without a seal on it or on the archive (logged): LuaJIT does not verify
    /// bytecode, so only the holder of the script key may hand it over.
    bool loadChunksFromZIP(const std::string& name);
    /// How many threads loadChunksFromZIP() reads and unseals entries on, the calling one
    /// among them (it alone compiles them): 0 or 1 for the calling thread only. The default is
    /// the processor count, at most 4; reset() keeps the value.
    void setArchiveThreads(unsigned threads) { archiveThreads = threads; }
    /// See setArchiveThreads().
    unsigned getArchiveThreads() const { return archiveThreads; }
    /// Why the last loadChunksFromZIP() returned false, as "<path>: <reason>"; empty after
    /// a success, before any call and after reset().
    const std::string& lastArchiveFailure() const { return archiveFailure; }

    /// Lets unsealed archives, entries and script files hold bytecode (development builds
    /// only); the default is the build setting, off unless configured.
    void setPlainBytecodeAllowed(bool allowed) { plainBytecodeAllowed = allowed; }
    /// Whether unsealed content may hold bytecode.
    bool isPlainBytecodeAllowed() const { return plainBytecodeAllowed; }

    /// Compiles a chunk that scripts handed over (load, loadstring, loadfile, dofile,
    /// require through package.path), leaving its function, or the error text, on L's stack;
    /// the Lua status. Bytes that begin with the sign are opened first (an error when they
    /// do not decrypt) and may hold bytecode; other bytes load as source only, unless plain
    /// bytecode is allowed: bytecode among them is refused with "<name>: bytecode refused:
    /// ..." before LuaJIT reads any of it. `chunkName` is Lua's ("@file", "=name" or the
    /// source), `mode` load's ("b", "t", "bt"; null for "bt"); `unnamedAs` names the chunk
    /// in that refusal instead of chunkName (for chunks whose name is their own bytes).
    int loadScriptChunk(lua_State* L, const char* data, size_t size, const char* chunkName,
                        const char* mode, const char* unnamedAs = nullptr);

    /// Whether require(name) has run or is running (package.loaded[name] is set).
    bool isModuleLoaded(const std::string& name) const;

    /// Compiles (as source, or as loadScriptChunk allows) and runs a chunk; 0, or the Lua
    /// status code of the reported error.
    int executeString(const std::string& code);
    /// Runs a script file found through the file-search service (signed files decrypted;
    /// bytecode only when signed); 0, or a non-zero status when it is missing or fails
    /// (reported).
    int executeScriptFile(const std::string& name);

    /// A handler for the function at index: a new id (>= 1, never reused) referring to it;
    /// 0 when the value is not a function.
    int toHandler(lua_State* L, int index);
    /// Forgets a handler; unknown ids are ignored.
    void removeHandler(int handler);
    /// Pushes the handler's function; false, pushing nothing, for an unknown id.
    bool pushHandler(int handler);
    /// Calls the handler with the numArgs values on top of the stack (popped). Errors are
    /// reported with a traceback and counted, and the caller goes on. Returns the first
    /// result as an integer (booleans 1/0, other values 0); 0 too on error or unknown id.
    int executeFunctionByHandler(int handler, int numArgs);
    /// Calls the function below the numArgs values on top of the stack under a traceback
    /// handler, leaving numResults results; errors are reported and counted. The Lua status.
    int protectedCall(int numArgs, int numResults);

    /// Sends error reports to the sink; an empty sink restores standard error.
    void setErrorSink(ErrorSink sink) { errorSink = std::move(sink); }
    /// Errors that escaped script calls since start or reset (the host's --strict uses it).
    int getErrorCount() const { return errorCount; }
    /// Reports "[LUA ERROR] <text>" to the sink and counts it. A text already reported is
    /// only counted (an error in a per-frame callback would otherwise fill the log); see
    /// endFrame() and reportRepeats().
    void reportError(const std::string& text);
    /// The text of the last error reported (counted repeats included); empty before any.
    const std::string& lastError() const { return lastErrorText; }
    /// The text of the first error reported since start or reset; empty before any.
    const std::string& firstError() const { return firstErrorText; }
    /// Ends a frame that lasted frameSeconds: each error that repeated since it was reported
    /// but not in this frame reports "[LUA ERROR] repeated N times: <first line>". An error
    /// that escaped in this frame extends its run of frames in a row; any other ends its run.
    void endFrame(double frameSeconds = 0.0);
    /// The error that escaped in every frame for the longest time, up to the last endFrame().
    struct RepeatedError {
        /// Its first line; empty when the last frame had no error.
        std::string text;
        /// Frames in a row it escaped in, the last one included.
        long long frames = 0;
        /// The sum of those frames' frameSeconds.
        double seconds = 0.0;
    };
    /// See RepeatedError; the longest run by seconds, then by frames.
    RepeatedError longestRepeatedError() const;
    /// Reports the repeats of every error still counting them (at the end of a run).
    void reportRepeats();

    /// Records the script type of a native class under its run-time type name and its short
    /// class name. isInstance lets objects of unregistered subclasses find it.
    void registerScriptType(const std::string& runtimeName, const std::string& shortName,
                            const std::string& scriptType, InstanceCheck isInstance = nullptr);
    /// registerScriptType() for the native class T.
    template <typename T>
    void registerScriptType(const std::string& shortName, const std::string& scriptType) {
        registerScriptType(typeid(T).name(), shortName, scriptType, &isInstanceOf<T>);
    }
    /// The script type recorded for a run-time type name; empty when none.
    std::string scriptTypeForRuntimeName(const std::string& runtimeName) const;
    /// The script type recorded for a short class name; empty when none.
    std::string scriptTypeForShortName(const std::string& shortName) const;

    /// Pushes an engine object with its most specific registered script type (else
    /// fallbackType); nil for null, when neither type is known to tolua++, or when L is not
    /// a thread of this engine's state. The userdata holds the RefCounted* value: bindings
    /// convert from RefCounted*, not from void*. Lua holds no reference; when the object is
    /// destroyed its userdata is emptied (methods then see null) and forgotten, so an object
    /// born later at the same address gets a userdata of its own.
    void pushObject(lua_State* L, RefCounted* object, const char* fallbackType);
    /// pushObject() with exactly `scriptType` (a binding's own class), tracked the same way.
    void pushObjectAs(lua_State* L, RefCounted* object, const char* scriptType);

    /// Whether `pointer` is an engine object pushed into the state and not destroyed since.
    bool isPushedObject(const void* pointer) const;
    /// Whether the object is an instance of the native class registered for `scriptType`;
    /// false for a script type no class was registered for.
    bool isInstanceOfScriptType(const RefCounted* object, const std::string& scriptType) const;

    /// The most references the scripts may hold on one object through retain().
    static constexpr unsigned kMaxScriptRetains = 65536;
    /// A script's retain(): adds one reference and counts it as the scripts'. False, adding
    /// nothing, when the scripts already hold kMaxScriptRetains.
    bool retainForScript(RefCounted* object);
    /// A script's release(): drops one of the references the scripts hold. False, dropping
    /// nothing, when they hold none: others' references are never the scripts' to drop.
    bool releaseForScript(RefCounted* object);
    /// Hands the scripts a reference native code already took for them (a create() that
    /// returns an object with one reference beyond the autoreleased one); release() drops it.
    void adoptForScript(RefCounted* object);
    /// The references the scripts hold on the object through retain() and adoption.
    unsigned scriptRetainsOf(const RefCounted* object) const;
    /// Keeps `held` alive for `holder`, which uses it without a reference of its own (an
    /// action a script started by hand on a node): one reference, dropped when the holder is
    /// destroyed, when it keeps another object, when `held` is null, or when the state
    /// closes.
    void keepAliveFor(RefCounted* holder, RefCounted* held);

private:
    // Where the plain bytes of a buffer lie once its seal, if any, is opened in place.
    struct Opened {
        size_t offset;
        size_t size;
        bool sealed;
    };

    struct Repeats {
        int pending = 0;
        bool thisFrame = false;
        long long framesInARow = 0;
        double secondsInARow = 0.0;
    };

    // Registry field holding this engine's address: tells its threads from foreign states.
    static constexpr const char* kOwnerKey = "zel.engine";

    struct RegisteredType {
        std::string scriptType;
        InstanceCheck isInstance;
    };

    ScriptEngine();
    ~ScriptEngine();
    void open();
    void close();
    // Where the plain bytes of one .lua entry lie, for the compile loop.
    struct EntryBytes {
        const unsigned char* data;
        size_t size;
        bool sealed;
    };
    using EntryReader = std::function<std::optional<EntryBytes>(size_t luaIndex)>;

    bool isSealed(const unsigned char* data, size_t size) const;
    bool compileEntries(const std::string& name, const std::vector<std::string>& luaEntries,
                        const EntryReader& read, bool archiveSealed,
                        const std::function<bool(const std::string&)>& fail);
    bool loadWithLibzip(const std::string& name, std::vector<unsigned char> file, size_t offset,
                        size_t size, bool archiveSealed, bool foreignSeal,
                        const std::function<bool(const std::string&)>& fail);
    std::optional<Opened> openSeal(unsigned char* data, size_t size) const;
    int loadChunk(const unsigned char* data, size_t size, const std::string& name, bool sealed,
                  std::string* refusal);
    int compileScriptChunk(lua_State* L, const char* data, size_t size, const char* chunkName,
                           const char* mode, const char* unnamedAs);
    std::string resolveScriptType(lua_State* L, const RefCounted* object);
    bool ownsThread(lua_State* L) const;
    void trackPushed(RefCounted* object, const std::string& type);
    void forgetObject(RefCounted* object);
    void emptyUserdata(lua_State* L, RefCounted* object, const std::string& type);
    void giveBackReferences();
    void report(const std::string& line);
    void reportRepeatsOf(const std::string& text, Repeats& repeats);
    static void onObjectDestroyed(RefCounted* object);

    template <typename T>
    static bool isInstanceOf(const RefCounted* object) {
        return dynamic_cast<const T*>(object) != nullptr;
    }

    lua_State* state = nullptr;
    std::string key;
    std::string sign;
    int nextHandler = 1;
    int errorCount = 0;
    bool plainBytecodeAllowed;
    unsigned archiveThreads;
    std::string archiveFailure;
    std::string lastErrorText;
    std::string firstErrorText;
    std::map<std::string, Repeats> repeatsByText;  // every error text reported, by text
    ErrorSink errorSink;
    std::map<std::string, RegisteredType> runtimeTypes;     // typeid name -> script type
    std::map<std::string, std::string> shortNames;          // short class name -> script type
    std::unordered_map<std::string, std::string> resolved;  // cache for unregistered classes
    // Objects that may have a userdata, with the script types they were pushed as.
    std::unordered_map<RefCounted*, std::vector<std::string>> pushed;
    std::unordered_map<RefCounted*, unsigned> scriptRetains;  // references of the scripts
    std::unordered_map<RefCounted*, RefCounted*> keptAlive;   // holder -> held
};

}  // namespace engine
