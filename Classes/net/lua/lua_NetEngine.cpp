// The NetEngine script binding: the CNetEngine class and the opening of the whole binding.
#include "net/lua/lua_NetEngine.h"

#include <string>

#include "engine/lua/ClassBinding.h"
#include "engine/lua/HandlerFunctions.h"
#include "engine/script/ScriptEngine.h"
#include "net/lua/LuaHandlerCaller.h"
#include "net/lua/lua_NetEngineParts.h"
#include "net/net_engine.h"
#include "net/single/SingleGame.h"

namespace zelframe::netbinding {
namespace {

using namespace engine::lua;
using zelframe::CNetEngine;

// Lets Lua scripts drive the process's single CNetEngine and opens the whole binding. A script
// call lands in a function that checks the arguments by stack position, with self at 1, fetches
// the instance, calls the engine and pushes the result. Scripts have to get the engine through
// create, which attaches the Lua handler caller and the single-player link. Registration declares
// the type names first, then fills the class tables inside one open module.
bool isSelf(lua_State* L, tolua_Error* err) {
    return isInstance(L, 1, kCNetEngine, err);
}

// The class as the shared script-handler functions see it.
struct Handlers {
    using Object = CNetEngine;
    using Handler = CNetEngine::NetEngineHandlerType;
    static constexpr const char* kTypeName = kCNetEngine;
};

// The instance once `checked` holds, or null after raising the running function's argument
// or invalid 'self' error (which does not return).
CNetEngine* self(lua_State* L, bool checked, tolua_Error* err) {
    return handlers::checkedSelf<Handlers>(L, checked, err);
}

int create(lua_State* L) {
    tolua_Error err;
    if (!isClass(L, 1, kCNetEngine, &err) || !isEnd(L, 2, &err)) {
        return argumentError(L, &err);
    }
    // The engine's create is a singleton getter that also runs Init, so a second call from a
    // script returns the same object and merely sets the same two links again. It returns null
    // when Init fails, for example when the worker thread cannot start.
    CNetEngine* net = CNetEngine::create();
    if (net != nullptr) {
        // Scripts reach the engine only through here: its handlers are Lua functions, and
        // the single-player server is the Java host's.
        net->setScriptHandlerCaller(&zelframe::LuaHandlerCaller::getInstance());
        net->setSingleGameLink(&zelframe::JavaSingleGame::getInstance());
    }
    // Tracked as every engine object is, so that tolua++'s own functions know it for one.
    engine::ScriptEngine::getInstance().pushObjectAs(L, static_cast<engine::RefCounted*>(net),
                                                     kCNetEngine);
    return 1;
}

// Pushes the engine's result: the new socket's descriptor, 0 when single mode is on or the engine
// is not idle, or -1 on failure. A descriptor means only that connecting has begun; the outcome is
// posted later by handleConnect.
int Start(lua_State* L) {
    tolua_Error err;
    CNetEngine* net = self(L,
                           isSelf(L, &err) && isText(L, 2, &err) && isNumber(L, 3, &err) &&
                               isNumber(L, 4, &err) && isEnd(L, 5, &err),
                           &err);
    if (net == nullptr) {
        return 0;
    }
    const std::string host = tolua_tostring(L, 2, "");
    tolua_pushnumber(L, net->Start(host.c_str(), toInt(L, 3), toInt(L, 4)));
    return 1;
}

int isConnected(lua_State* L) {
    CNetEngine* net = handlers::selfOfBareCall<Handlers>(L);
    if (net == nullptr) {
        return 0;
    }
    // Still false while the state is Connecting, so a script that asks right after Start does not
    // see a connection yet.
    tolua_pushboolean(L, net->getState() == CNetEngine::Connected);
    return 1;
}

// Send and Send_sg: the engine gets a writable copy of the first `length` bytes, never the
// script's own string. A length beyond the string, or negative, sends nothing: false.
template <bool (CNetEngine::*Operation)(const char*, int)>
int sendCopy(lua_State* L) {
    tolua_Error err;
    CNetEngine* net =
        self(L, isSelf(L, &err) && isText(L, 2, &err) && isNumber(L, 3, &err) && isEnd(L, 4, &err),
             &err);
    if (net == nullptr) {
        return 0;
    }
    size_t size = 0;
    const char* bytes = toBytes(L, 2, &size);
    const int length = toInt(L, 3);
    // The sign is tested first because the cast would turn a negative length into a huge value.
    // For a 5-byte string, 5 sends everything and 3 sends the first three bytes, while 6 or -1
    // pushes false without calling the engine.
    if (length < 0 || static_cast<size_t>(length) > size) {
        tolua_pushboolean(L, false);
        return 1;
    }
    return guarded(L, [&] {
        std::string copy(bytes, static_cast<size_t>(length));
        // With length 0 the copy is empty, yet &copy[0] is still valid: it points at the string's
        // terminator.
        tolua_pushboolean(L, (net->*Operation)(&copy[0], length));
        return 1;
    });
}

int SetSingleModeRun(lua_State* L) {
    tolua_Error err;
    CNetEngine* net = self(L, isSelf(L, &err) && isBool(L, 2, &err) && isEnd(L, 3, &err), &err);
    if (net == nullptr) {
        return 0;
    }
    net->SetSingleModeRun(lua_toboolean(L, 2) != 0);
    return 0;
}

int setNetDisconnectWaitingTime(lua_State* L) {
    tolua_Error err;
    CNetEngine* net = self(L, isSelf(L, &err) && isNumber(L, 2, &err) && isEnd(L, 3, &err), &err);
    if (net == nullptr) {
        return 0;
    }
    net->setNetDisconnectWaitingTime(toInt(L, 2));
    return 0;
}

}  // namespace

void registerNetEngine(lua_State* L) {
    tolua_cclass(L, kCNetEngine, kCNetEngine, kRefCountedBase, nullptr);
    tolua_beginmodule(L, kCNetEngine);
    tolua_constant(L, "TYPE_ONCONNECT", CNetEngine::TYPE_ONCONNECT);
    tolua_constant(L, "TYPE_ONCLOSE", CNetEngine::TYPE_ONCLOSE);
    tolua_constant(L, "TYPE_ONMESSAGE", CNetEngine::TYPE_ONMESSAGE);
    tolua_constant(L, "TYPE_ONNETLOWER", CNetEngine::TYPE_ONNETLOWER);
    tolua_constant(L, "TYPE_ONNETCLOSE", CNetEngine::TYPE_ONNETCLOSE);
    // Methods that return bool, such as Init, go through flag, and void ones, such as UnInit and
    // Stop, through command. Since create has already run Init, a script needs Init only after
    // UnInit; at other times it returns true at once.
    setFunctions(L, {{"create", create},
                     {"Init", handlers::flag<Handlers, &CNetEngine::Init>},
                     {"UnInit", handlers::command<Handlers, &CNetEngine::UnInit>},
                     {"Start", Start},
                     {"Stop", handlers::command<Handlers, &CNetEngine::Stop>},
                     {"isConnected", isConnected},
                     {"Send", sendCopy<&CNetEngine::Send>},
                     {"Send_sg", sendCopy<&CNetEngine::Send_sg>},
                     {"StopSingleGame", handlers::flag<Handlers, &CNetEngine::StopSingleGame>},
                     {"IsSingleModeRun", handlers::flag<Handlers, &CNetEngine::IsSingleModeRun>},
                     {"SetSingleModeRun", SetSingleModeRun},
                     {"registerScriptHandler", handlers::registerScriptHandler<Handlers>},
                     {"unregisterScriptHandler", handlers::unregisterScriptHandler<Handlers>},
                     {"getScriptHandler", handlers::getScriptHandler<Handlers>},
                     {"setNetDisconnectWaitingTime", setNetDisconnectWaitingTime}});
    tolua_endmodule(L);
}

}  // namespace zelframe::netbinding

int tolua_NetEngine_luabinding_open(lua_State* L) {
    using namespace zelframe::netbinding;
    tolua_open(L);
    // tolua_cclass links a class to its base through their metatables, which tolua_usertype
    // creates. Declaring the names up front, bases included, keeps the registrations below from
    // depending on one another's order.
    for (const char* type : {kCNetEngine, kUtf8ToGb2312, kGb2312ToUtf8, kUnicodeToGb2312, kTools,
                             kLiquidParticle, kRefCountedBase, kNodeBase}) {
        tolua_usertype(L, type);
    }
    openModule(L);
    registerTools(L);
    registerConverters(L);
    registerNetEngine(L);
    registerLiquidParticle(L);
    closeModule(L);
    return 1;
}

int luaopen_NetEngine_luabinding(lua_State* L) {
    return tolua_NetEngine_luabinding_open(L);
}
