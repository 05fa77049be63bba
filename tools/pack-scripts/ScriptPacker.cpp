// Builds script archives from a folder of Lua files, sealed or signed as asked.
#include "ScriptPacker.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/zip/Xxtea.h"
#include "engine/zip/ZipWriter.h"

namespace fs = std::filesystem;

namespace {

// lua_dump may call this several times with successive pieces, so it appends; returning 0 tells it
// to go on.
int appendBytes(lua_State*, const void* data, size_t size, void* out) {
    auto* bytes = static_cast<std::vector<unsigned char>*>(out);
    bytes->insert(bytes->end(), static_cast<const unsigned char*>(data),
                  static_cast<const unsigned char*>(data) + size);
    return 0;
}

struct StateClose {
    void operator()(lua_State* L) const { lua_close(L); }
};

}  // namespace

std::vector<unsigned char> ScriptPacker::sealed(const std::string& sign, const std::string& key,
                                                const std::vector<unsigned char>& bytes) {
    std::vector<unsigned char> out(sign.begin(), sign.end());
    std::vector<unsigned char> cipher =
        engine::Xxtea::encrypt(bytes.data(), bytes.size(), key.data(), key.size());
    out.insert(out.end(), cipher.begin(), cipher.end());
    return out;
}

bool ScriptPacker::compile(lua_State* L, const std::string& name, std::vector<unsigned char>& bytes,
                           bool bytecode, std::string& error) {
    const std::string chunkName = "@" + name;
    if (luaL_loadbuffer(L, reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                        chunkName.c_str()) != 0) {
        error = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : name;
        lua_pop(L, 1);
        return false;
    }
    if (bytecode) {
        std::vector<unsigned char> dumped;
        lua_dump(L, appendBytes, &dumped);
        bytes = std::move(dumped);
    }
    lua_pop(L, 1);
    return true;
}

std::optional<std::vector<unsigned char>> ScriptPacker::pack(const std::string& sourceDir,
                                                             std::string& error,
                                                             Failure* failure) const {
    if (failure != nullptr) {
        *failure = Failure::Other;
    }
    std::error_code ec;
    if (!fs::is_directory(sourceDir, ec)) {
        error = "not a folder: " + sourceDir;
        return std::nullopt;
    }
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(sourceDir, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".lua") {
            files.push_back(it->path());
        }
    }
    if (ec) {
        error = "cannot list " + sourceDir + ": " + ec.message();
        return std::nullopt;
    }
    std::sort(files.begin(), files.end());  // same folder, same archive
    std::unique_ptr<lua_State, StateClose> state(luaL_newstate());
    engine::ZipWriter writer;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<unsigned char> bytes(static_cast<size_t>(fs::file_size(file, ec)));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (ec || !in) {
            error = "cannot read " + file.string();
            return std::nullopt;
        }
        std::string name = fs::relative(file, sourceDir).generic_string();
        if (!compile(state.get(), name, bytes, bytecode, error)) {
            if (failure != nullptr) {
                *failure = Failure::Script;
            }
            return std::nullopt;
        }
        writer.addFile(name, encryptEntries ? sealed(sign, key, bytes) : std::move(bytes));
    }
    std::optional<std::vector<unsigned char>> archive = writer.finish();
    if (!archive) {
        error = "cannot build the zip archive";
        return std::nullopt;
    }
    if (failure != nullptr) {
        *failure = Failure::None;
    }
    if (signArchive) {
        return sealed(sign, key, *archive);
    }
    return archive;
}

bool ScriptPacker::packToFile(const std::string& sourceDir, const std::string& outPath,
                              std::string& error, Failure* failure) const {
    std::optional<std::vector<unsigned char>> bytes = pack(sourceDir, error, failure);
    if (!bytes) {
        return false;
    }
    if (failure != nullptr) {
        *failure = Failure::Other;  // until the file is in place
    }
    fs::path out(outPath);
    std::error_code ec;
    if (out.has_parent_path()) {
        fs::create_directories(out.parent_path(), ec);
    }
    fs::path temporary = out;
    temporary += ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes->data()),
                   static_cast<std::streamsize>(bytes->size()));
        if (!file.good()) {
            error = "cannot write " + temporary.string();
            return false;
        }
    }
    fs::rename(temporary, out, ec);
    if (ec) {
        error = "cannot write " + outPath + ": " + ec.message();
        return false;
    }
    if (failure != nullptr) {
        *failure = Failure::None;
    }
    return true;
}
