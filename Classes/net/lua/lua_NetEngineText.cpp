// Tools and the three charset converters of the NetEngine binding.
#include <string>

#include "engine/lua/ClassBinding.h"
#include "engine/script/ScriptEngine.h"
#include "net/Gb2312ToUtf8.h"
#include "net/Tools.h"
#include "net/UnicodeToGb2312.h"
#include "net/Utf8ToGb2312.h"
#include "net/lua/lua_NetEngineParts.h"

namespace zelframe::netbinding {
namespace {

using namespace engine::lua;
using zelframe::CharsetConverter;
using zelframe::Gb2312ToUtf8;
using zelframe::Tools;
using zelframe::UnicodeToGb2312;
using zelframe::Utf8ToGb2312;

bool isStatic(lua_State* L, const char* type, tolua_Error* err) {
    return isClass(L, 1, type, err) && isEnd(L, 2, err);
}

// getCurrTimeMs and getCurrTimeSec.
template <auto Clock>
int clock(lua_State* L) {
    tolua_Error err;
    if (!isStatic(L, kTools, &err)) {
        return argumentError(L, &err);
    }
    tolua_pushnumber(L, Clock());
    return 1;
}

bool isTextCall(lua_State* L, const char* type, tolua_Error* err) {
    return isClass(L, 1, type, err) && isText(L, 2, err) && isEnd(L, 3, err);
}

// Tools leaves its result on the main state's current frame. Called on another thread (a
// coroutine), that would wreck the main state's stack, so the result is pushed here instead.
bool onMainState(lua_State* L) {
    return L == engine::ScriptEngine::getInstance().getLuaState();
}

int pushBytes(lua_State* L, const std::string& bytes) {
    lua_settop(L, 0);
    lua_pushlstring(L, bytes.data(), bytes.size());
    return 1;
}

int encrypt(lua_State* L) {
    tolua_Error err;
    if (!isTextCall(L, kTools, &err)) {
        return argumentError(L, &err);
    }
    return guarded(L, [L] {
        // Up to the first zero byte, as the cipher's callers always had it.
        std::string text = tolua_tostring(L, 2, "");
        if (!onMainState(L)) {
            return pushBytes(L, Tools::encryptText(text));
        }
        return Tools::encrypt(std::move(text));
    });
}

int decrypt(lua_State* L) {
    tolua_Error err;
    if (!isTextCall(L, kTools, &err)) {
        return argumentError(L, &err);
    }
    return guarded(L, [L] {
        const std::string data = tolua_tostring(L, 2, "");
        if (!onMainState(L)) {
            return pushBytes(L, Tools::decryptText(data.c_str()));
        }
        return Tools::decrypt(data.c_str());
    });
}

template <typename Converter>
struct Names;
template <>
struct Names<Utf8ToGb2312> {
    static constexpr const char* type = kUtf8ToGb2312;
};
template <>
struct Names<Gb2312ToUtf8> {
    static constexpr const char* type = kGb2312ToUtf8;
};
template <>
struct Names<UnicodeToGb2312> {
    static constexpr const char* type = kUnicodeToGb2312;
};

// The userdata holds the Converter* itself (these are no engine objects).
template <typename Converter>
int collect(lua_State* L) {
    delete static_cast<Converter*>(tolua_tousertype(L, 1, nullptr));
    return 0;
}

template <typename Converter>
int make(lua_State* L, bool collected) {
    tolua_Error err;
    if (!isTextCall(L, Names<Converter>::type, &err)) {
        return argumentError(L, &err);
    }
    Converter* object = nullptr;
    guarded(L, [L, &object] {
        object = new Converter(tolua_tostring(L, 2, ""));
        return 0;
    });
    if (collected) {
        tolua_pushusertype_and_takeownership(L, object, Names<Converter>::type);
    } else {
        tolua_pushusertype(L, object, Names<Converter>::type);
    }
    return 1;
}

template <typename Converter>
int makeKept(lua_State* L) {
    return make<Converter>(L, false);
}

template <typename Converter>
int makeCollected(lua_State* L) {
    return make<Converter>(L, true);
}

// Sets the registry table `table`[pointer] (or the metatable's own, when it has one) to nil.
void forget(lua_State* L, const char* table, void* pointer, int metatable) {
    for (int where : {metatable, static_cast<int>(LUA_REGISTRYINDEX)}) {
        lua_pushstring(L, table);
        lua_rawget(L, where);
        if (lua_istable(L, -1)) {
            lua_pushlightuserdata(L, pointer);
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
    }
}

// Destroys the object now. The userdata is emptied and forgotten by tolua++ (its collection
// and its pointer-to-userdata cache), so a second delete, a later collection or an object born
// at the same address can never reach the freed one.
template <typename Converter>
int destroy(lua_State* L) {
    tolua_Error err;
    if (!isInstance(L, 1, Names<Converter>::type, &err) || !isEnd(L, 2, &err)) {
        return argumentError(L, &err);
    }
    auto* self = static_cast<Converter*>(tolua_tousertype(L, 1, nullptr));
    if (self == nullptr) {
        return invalidSelf(L);
    }
    lua_getmetatable(L, 1);
    const int metatable = lua_gettop(L);
    forget(L, "tolua_gc", self, metatable);
    forget(L, "tolua_ubox", self, metatable);
    lua_settop(L, 1);
    *static_cast<void**>(lua_touserdata(L, 1)) = nullptr;
    delete self;
    return 0;
}

template <typename Converter>
int convert(lua_State* L) {
    tolua_Error err;
    if (!isTextCall(L, Names<Converter>::type, &err)) {
        return argumentError(L, &err);
    }
    return guarded(L, [L] {
        const std::string text = Converter::convert(tolua_tostring(L, 2, ""));
        lua_pushlstring(L, text.data(), text.size());
        return 1;
    });
}

template <typename Converter>
void registerConverter(lua_State* L) {
    const char* type = Names<Converter>::type;
    tolua_cclass(L, type, type, "", collect<Converter>);
    tolua_beginmodule(L, type);
    setFunctions(L, {{"new", makeKept<Converter>}, {"new_local", makeCollected<Converter>}});
    setAlias(L, ".call", "new_local");
    setFunctions(L, {{"delete", destroy<Converter>}, {"convert", convert<Converter>}});
    tolua_endmodule(L);
}

}  // namespace

void registerTools(lua_State* L) {
    tolua_cclass(L, kTools, kTools, "", nullptr);
    tolua_beginmodule(L, kTools);
    setFunctions(L, {{"getCurrTimeMs", clock<&Tools::getCurrTimeMs>},
                     {"getCurrTimeSec", clock<&Tools::getCurrTimeSec>},
                     {"encrypt", encrypt},
                     {"decrypt", decrypt}});
    tolua_endmodule(L);
}

void registerConverters(lua_State* L) {
    registerConverter<Utf8ToGb2312>(L);
    registerConverter<Gb2312ToUtf8>(L);
    registerConverter<UnicodeToGb2312>(L);
}

}  // namespace zelframe::netbinding
