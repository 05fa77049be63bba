// The script table Crypto: ciphers, digests and codings for the scripts.
#include "crypto/lua/CryptoLua.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/Aes256Cbc.h"
#include "crypto/Crypto.h"
#include "crypto/UpdateCheck.h"
#include "crypto/lua/ScriptValues.h"
#include "engine/files/FileSearch.h"
#include "engine/lua/ClassBinding.h"
#include "engine/script/ScriptEngine.h"
#include "engine/zip/Base64.h"
#include "engine/zip/Md5.h"
#include "engine/zip/Xxtea.h"

namespace zelframe {

namespace {

using namespace engine::lua;

// Used both to register the table and to check the first argument of each call, so the two cannot
// drift apart.
constexpr const char* kType = "Crypto";

// The table, then `count` strings, then (unless extras are allowed) nothing.
bool strings(lua_State* L, int count, bool extrasAllowed, tolua_Error* err) {
    // Scripts call with a colon, which puts the table at index 1 and the strings from index 2. For
    // two strings, indexes 2 and 3 are checked and index 4 must be empty unless extras are
    // allowed.
    if (!isClass(L, 1, kType, err)) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (!isText(L, 2 + i, err)) {
            return false;
        }
    }
    return extrasAllowed || isEnd(L, 2 + count, err);
}

// The view points into memory owned by Lua and holds only while the value stays on the stack. It
// carries the length, so zero bytes inside the string survive. A number is turned into a string in
// place by lua_tolstring.
std::string_view bytesAt(lua_State* L, int index) {
    size_t size = 0;
    const char* data = lua_tolstring(L, index, &size);
    return std::string_view(data, size);
}

// Nothing becomes nil, while an empty result stays an empty string, so scripts can tell failure
// from empty output. A plain std::string converts to the optional and is therefore never nil.
int pushBytes(lua_State* L, const std::optional<std::string>& bytes) {
    if (bytes) {
        lua_pushlstring(L, bytes->data(), bytes->size());
    } else {
        lua_pushnil(L);
    }
    return 1;
}

// The same rule for results held as byte vectors.
int pushBytes(lua_State* L, const std::optional<std::vector<unsigned char>>& bytes) {
    if (bytes) {
        lua_pushlstring(L, reinterpret_cast<const char*>(bytes->data()), bytes->size());
    } else {
        lua_pushnil(L);
    }
    return 1;
}

// The DES entries hand over to the native operations that leave their result on the main
// state. A coroutine has a stack of its own, so there the result is pushed right here.
bool onMainState(lua_State* L) {
    return L == engine::ScriptEngine::getInstance().getLuaState();
}

// encryptDes and decryptDes: the operation for the main state, and the plain one.
template <int (*OnMainState)(const char*, const char*), char* (*Plain)(const char*, const char*)>
int des(lua_State* L) {
    tolua_Error err;
    // Unlike the other entries, the DES ones tolerate extra arguments after the key.
    if (!strings(L, 2, true, &err)) {
        return argumentError(L, &err);
    }
    // Both are passed on as C strings, so text and key end at their first zero byte, unlike in the
    // entries that use bytesAt().
    const char* text = lua_tostring(L, 2);
    const char* key = lua_tostring(L, 3);
    // The main-state operation empties the current Lua frame, so nothing may be read from the
    // stack after it; its result count is returned directly.
    return onMainState(L) ? OnMainState(text, key) : crypto::pushOwnedText(L, Plain(text, key));
}

int md5BigFile(lua_State* L) {
    tolua_Error err;
    if (!strings(L, 1, false, &err)) {
        return argumentError(L, &err);
    }
    // An unreadable file gives 32 "0" characters here, not nil, so scripts have to compare against
    // that text to notice a failure.
    const std::string hex = Crypto::MD5BigFileHex(crypto::pathArg(L, 2, functionName(L)));
    lua_pushlstring(L, hex.data(), hex.size());
    return 1;
}

int encryptAes256(lua_State* L) {
    tolua_Error err;
    if (!strings(L, 2, false, &err)) {
        return argumentError(L, &err);
    }
    // The result is binary and starts with the IV: a 5-byte text gives 32 bytes, 16 of IV and 16
    // of ciphertext.
    return pushBytes(L, Aes256Cbc::encrypt(bytesAt(L, 2), bytesAt(L, 3)));
}

int decryptAes256(lua_State* L) {
    tolua_Error err;
    if (!strings(L, 2, false, &err)) {
        return argumentError(L, &err);
    }
    // Expects the IV in front, as encryptAES256 returns it. A wrong key can by chance leave valid
    // padding, so a result other than nil does not prove the key right.
    return pushBytes(L, Aes256Cbc::decrypt(bytesAt(L, 2), bytesAt(L, 3)));
}

int encryptXxtea(lua_State* L) {
    tolua_Error err;
    if (!strings(L, 2, false, &err)) {
        return argumentError(L, &err);
    }
    return pushBytes(L, engine::Xxtea::encrypt(bytesAt(L, 2), bytesAt(L, 3)));
}

int decryptXxtea(lua_State* L) {
    tolua_Error err;
    if (!strings(L, 2, false, &err)) {
        return argumentError(L, &err);
    }
    return pushBytes(L, engine::Xxtea::decrypt(bytesAt(L, 2), bytesAt(L, 3)));
}

int encodeBase64(lua_State* L) {
    tolua_Error err;
    if (!strings(L, 1, false, &err)) {
        return argumentError(L, &err);
    }
    const std::string_view bytes = bytesAt(L, 2);
    return pushBytes(L, engine::Base64::encode(bytes.data(), bytes.size()));
}

int decodeBase64(lua_State* L) {
    tolua_Error err;
    if (!strings(L, 1, false, &err)) {
        return argumentError(L, &err);
    }
    return pushBytes(L, engine::Base64::decode(bytesAt(L, 2)));
}

int md5(lua_State* L) {
    tolua_Error err;
    if (!strings(L, 1, false, &err)) {
        return argumentError(L, &err);
    }
    return pushBytes(L, engine::Md5::hex(bytesAt(L, 2)));
}

int md5File(lua_State* L) {
    tolua_Error err;
    if (!strings(L, 1, false, &err)) {
        return argumentError(L, &err);
    }
    // The name is resolved through the file search first, and one that resolves to nothing gives
    // nil.
    const std::string path =
        engine::FileSearch::getInstance().fullPathForFilename(lua_tostring(L, 2));
    return pushBytes(L, path.empty() ? std::nullopt : engine::Md5::hexOfFile(path));
}

int sha256(lua_State* L) {
    tolua_Error err;
    if (!strings(L, 1, false, &err)) {
        return argumentError(L, &err);
    }
    return pushBytes(L, crypto::sha256Hex(bytesAt(L, 2)));
}

int sha256BigFile(lua_State* L) {
    tolua_Error err;
    if (!strings(L, 1, false, &err)) {
        return argumentError(L, &err);
    }
    // A file that cannot be read gives nil, in contrast to the zeros of MD5BigFile.
    return pushBytes(L, crypto::sha256FileHex(crypto::pathArg(L, 2, functionName(L))));
}

// true, or false and why: a script learns whether the build's update key signed the bytes.
int verifyUpdateManifest(lua_State* L) {
    tolua_Error err;
    if (!strings(L, 2, false, &err)) {
        return argumentError(L, &err);
    }
    std::string reason;
    // The manifest comes first and its hexadecimal signature second. Both are passed with their
    // full length, because the signature covers the manifest's exact bytes.
    if (crypto::verifyManifestSignature(bytesAt(L, 2), bytesAt(L, 3), &reason)) {
        lua_pushboolean(L, 1);
        return 1;
    }
    // Two results are returned on refusal, false and then the reason; on success there is only
    // true.
    lua_pushboolean(L, 0);
    lua_pushlstring(L, reason.data(), reason.size());
    return 2;
}

}  // namespace

void registerCryptoTable(lua_State* L) {
    // The names on the left are what scripts call, so renaming one breaks its callers. `des` is
    // instantiated once per direction, and its parameter types select the two-argument overload of
    // Crypto::encryptDes. MD5 and SHA256 hash the string they are given, while the File variants
    // take the name of a file.
    openClassTable(L, kType,
                   {{"encryptDes", des<&Crypto::encryptDesLua, &Crypto::encryptDes>},
                    {"decryptDes", des<&Crypto::decryptDesLua, &Crypto::decryptDes>},
                    {"MD5BigFile", md5BigFile},
                    {"encryptAES256", encryptAes256},
                    {"decryptAES256", decryptAes256},
                    {"encryptXXTEA", encryptXxtea},
                    {"decryptXXTEA", decryptXxtea},
                    {"encodeBase64", encodeBase64},
                    {"decodeBase64", decodeBase64},
                    {"MD5", md5},
                    {"MD5File", md5File},
                    {"SHA256", sha256},
                    {"SHA256BigFile", sha256BigFile},
                    {"verifyUpdateManifest", verifyUpdateManifest}});
}

}  // namespace zelframe
