#pragma once

#include <optional>
#include <string>
#include <vector>

struct lua_State;

/// Builds script archives: every .lua file below a folder becomes an entry under its relative
/// path ("a/b.lua"); optionally each entry, and the archive as a whole, is replaced by
/// sign + XXTEA(key, bytes). Every script is compiled, so a syntax error fails the pack.
struct ScriptPacker {
    /// What made a pack fail: a script that does not compile, or anything else (a folder
    /// that cannot be read, an archive that cannot be written).
    enum class Failure { None, Script, Other };

    std::string key;   ///< XXTEA key
    std::string sign;  ///< prefix that marks encrypted bytes
    bool encryptEntries = false;
    bool signArchive = false;
    bool bytecode = false;  ///< store LuaJIT bytecode (with debug info) instead of source

    /// The archive bytes for the folder; nothing (with a message in error and the kind of
    /// failure in `failure`, when given) on failure.
    std::optional<std::vector<unsigned char>> pack(const std::string& sourceDir, std::string& error,
                                                   Failure* failure = nullptr) const;
    /// sign + XXTEA(key, bytes): how an entry or the archive is sealed.
    static std::vector<unsigned char> sealed(const std::string& sign, const std::string& key,
                                             const std::vector<unsigned char>& bytes);
    /// Compiles the script bytes under the chunk name the engine gives `name`; with bytecode,
    /// the compiled function replaces them. False with the compiler's message in error.
    static bool compile(lua_State* L, const std::string& name, std::vector<unsigned char>& bytes,
                        bool bytecode, std::string& error);
    /// pack() written to outPath (through a temporary file, parent folders created).
    bool packToFile(const std::string& sourceDir, const std::string& outPath, std::string& error,
                    Failure* failure = nullptr) const;
};
