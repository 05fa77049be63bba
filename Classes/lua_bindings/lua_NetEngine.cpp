/*
 * Binds CNetEngine to Lua through tolua++ and opens the whole NetEngine module. A binding function
 * checks its argument types first, then fetches the instance where it needs one, then calls the
 * engine and returns how many results it pushed. The two send functions share one template, and
 * the script-handler functions are shared templates that learn about this class from Handlers. The
 * open function must declare the type names before the register functions run, because those build
 * on the metatables made for the names.
 */
#include "lua_bindings/lua_NetEngine.h"

#include <string>

#include "lua_bindings/HandlerBindings.h"
#include "lua_bindings/ToluaArgs.h"
#include "lua_bindings/lua_NetEngineParts.h"
#include "net/LuaHandlerCaller.h"
#include "net/SingleGame.h"
#include "net/net_engine.h"

namespace netbinding {
namespace {

using namespace toluaargs;
using zelframe::CNetEngine;

bool isSelf(lua_State* L, tolua_Error* err) {
    return isInstance(L, 1, kCNetEngine, err);
}

// The class as the shared script-handler functions see it.
struct Handlers {
    using Object = CNetEngine;
    using Handler = CNetEngine::NetEngineHandlerType;
    static constexpr const char* kTypeName = kCNetEngine;
};

// The instance, or null after raising the invalid 'self' error (which does not return).
CNetEngine* self(lua_State* L, const char* invalid) {
    // The shared template does the lookup; callers still test for null, so none of them goes on
    // without an instance.
    return handlerbindings::self<Handlers>(L, invalid);
}

int create(lua_State* L) {
    tolua_Error err;
    // Scripts call this on the class itself, so argument 1 is checked as a class and not as an
    // instance.
    if (!isClass(L, 1, kCNetEngine, &err) || !isEnd(L, 2, &err)) {
        // The #f prefix makes tolua_error add the argument number and the expected and provided
        // types from err. A message without a leading # is raised as it stands.
        tolua_error(L, "#ferror in function 'create'.", &err);
        return 0;
    }
    CNetEngine* net = CNetEngine::create();
    if (net != nullptr) {
        // Scripts reach the engine only through here: its handlers are Lua functions, and
        // the single-player server is the Java host's.
        net->setScriptHandlerCaller(&zelframe::LuaHandlerCaller::getInstance());
        net->setSingleGameLink(&zelframe::JavaSingleGame::getInstance());
    }
    // The userdata holds the address as a RefCounted pointer, so the cast must come before the
    // pointer turns into void*. For a null net tolua++ pushes nil, so the script gets one value
    // either way.
    tolua_pushusertype(L, static_cast<engine::RefCounted*>(net), kCNetEngine);
    return 1;
}

int Init(lua_State* L) {
    tolua_Error err;
    if (!isSelf(L, &err) || !isEnd(L, 2, &err)) {
        tolua_error(L, "#ferror in function 'Init'.", &err);
        return 0;
    }
    CNetEngine* net = self(L, "invalid 'self' in function 'Init'");
    if (net == nullptr) {
        return 0;
    }
    tolua_pushboolean(L, net->Init());
    return 1;
}

int UnInit(lua_State* L) {
    tolua_Error err;
    if (!isSelf(L, &err) || !isEnd(L, 2, &err)) {
        tolua_error(L, "#ferror in function 'UnInit'.", &err);
        return 0;
    }
    CNetEngine* net = self(L, "invalid 'self' in function 'UnInit'");
    if (net == nullptr) {
        return 0;
    }
    net->UnInit();
    return 0;
}

int Start(lua_State* L) {
    tolua_Error err;
    // Slot 1 is the instance, 2 the host, 3 and 4 the numbers; slot 5 must be empty, so extra
    // arguments are an error.
    if (!isSelf(L, &err) || !isText(L, 2, &err) || !isNumber(L, 3, &err) || !isNumber(L, 4, &err) ||
        !isEnd(L, 5, &err)) {
        tolua_error(L, "#ferror in function 'Start'.", &err);
        return 0;
    }
    CNetEngine* net = self(L, "invalid 'self' in function 'Start'");
    if (net == nullptr) {
        return 0;
    }
    // The copy ends at the first zero byte of the script's string and lives until this function
    // returns, so the pointer given to Start is good only during the call.
    const std::string host = tolua_tostring(L, 2, "");
    // Start's result reaches the script as a number, not as a boolean like that of Init.
    tolua_pushnumber(L, net->Start(host.c_str(), toInt(L, 3), toInt(L, 4)));
    return 1;
}

int Stop(lua_State* L) {
    tolua_Error err;
    if (!isSelf(L, &err) || !isEnd(L, 2, &err)) {
        tolua_error(L, "#ferror in function 'Stop'.", &err);
        return 0;
    }
    CNetEngine* net = self(L, "invalid 'self' in function 'Stop'");
    if (net == nullptr) {
        return 0;
    }
    net->Stop();
    return 0;
}

int isConnected(lua_State* L) {
    tolua_Error err;
    if (!isSelf(L, &err) || !isEnd(L, 2, &err)) {
        tolua_error(L, "#ferror in function 'isConnected'.", &err);
        return 0;
    }
    CNetEngine* net = self(L, "invalid 'self' in function 'isConnected'");
    if (net == nullptr) {
        return 0;
    }
    // Only the Connected state counts; every other state gives false.
    tolua_pushboolean(L, net->getState() == CNetEngine::Connected);
    return 1;
}

// Send and Send_sg: the engine gets a writable copy of the first `length` bytes, never the
// script's own string. A length beyond the string, or negative, sends nothing: false.
template <bool (CNetEngine::*Operation)(const char*, int)>
int sendCopy(lua_State* L, const char* function, const char* invalid) {
    // Both error texts come from the caller, so a script sees the name of the function it called
    // and not that of this template.
    tolua_Error err;
    if (!isSelf(L, &err) || !isText(L, 2, &err) || !isNumber(L, 3, &err) || !isEnd(L, 4, &err)) {
        tolua_error(L, function, &err);
        return 0;
    }
    CNetEngine* net = self(L, invalid);
    if (net == nullptr) {
        return 0;
    }
    size_t size = 0;
    const char* bytes = toBytes(L, 2, &size);
    const int length = toInt(L, 3);
    // For a 10-byte string, 10 passes while 11 and -1 push false without calling the engine. A
    // length of 0 passes too and reaches the engine as an empty copy.
    if (length < 0 || static_cast<size_t>(length) > size) {
        tolua_pushboolean(L, false);
        return 1;
    }
    return guarded(L, [&] {
        // Building from pointer and length keeps zero bytes inside the data, which a plain C
        // string copy would cut off.
        std::string copy(bytes, static_cast<size_t>(length));
        // With length 0, &copy[0] points at the string's terminator and is still valid. The copy
        // dies when the lambda returns, so the pointer must not be kept beyond the call.
        tolua_pushboolean(L, (net->*Operation)(&copy[0], length));
        return 1;
    });
}

int Send(lua_State* L) {
    // The member pointer is a template argument, so Send and Send_sg differ only in the engine
    // method called and the error texts.
    return sendCopy<&CNetEngine::Send>(L, "#ferror in function 'Send'.",
                                       "invalid 'self' in function 'Send'");
}

int Send_sg(lua_State* L) {
    return sendCopy<&CNetEngine::Send_sg>(L, "#ferror in function 'Send_sg'.",
                                          "invalid 'self' in function 'Send_sg'");
}

int StopSingleGame(lua_State* L) {
    tolua_Error err;
    if (!isSelf(L, &err) || !isEnd(L, 2, &err)) {
        tolua_error(L, "#ferror in function 'StopSingleGame'.", &err);
        return 0;
    }
    CNetEngine* net = self(L, "invalid 'self' in function 'StopSingleGame'");
    if (net == nullptr) {
        return 0;
    }
    tolua_pushboolean(L, net->StopSingleGame());
    return 1;
}

int IsSingleModeRun(lua_State* L) {
    tolua_Error err;
    if (!isSelf(L, &err) || !isEnd(L, 2, &err)) {
        tolua_error(L, "#ferror in function 'IsSingleModeRun'.", &err);
        return 0;
    }
    CNetEngine* net = self(L, "invalid 'self' in function 'IsSingleModeRun'");
    if (net == nullptr) {
        return 0;
    }
    tolua_pushboolean(L, net->IsSingleModeRun());
    return 1;
}

int SetSingleModeRun(lua_State* L) {
    tolua_Error err;
    if (!isSelf(L, &err) || !isBool(L, 2, &err) || !isEnd(L, 3, &err)) {
        tolua_error(L, "#ferror in function 'SetSingleModeRun'.", &err);
        return 0;
    }
    CNetEngine* net = self(L, "invalid 'self' in function 'SetSingleModeRun'");
    if (net == nullptr) {
        return 0;
    }
    net->SetSingleModeRun(lua_toboolean(L, 2) != 0);
    return 0;
}

int setNetDisconnectWaitingTime(lua_State* L) {
    tolua_Error err;
    if (!isSelf(L, &err) || !isNumber(L, 2, &err) || !isEnd(L, 3, &err)) {
        tolua_error(L, "#ferror in function 'setNetDisconnectWaitingTime'.", &err);
        return 0;
    }
    CNetEngine* net = self(L, "invalid 'self' in function 'setNetDisconnectWaitingTime'");
    if (net == nullptr) {
        return 0;
    }
    net->setNetDisconnectWaitingTime(toInt(L, 2));
    return 0;
}

}  // namespace

// Registers the class below its reference-counted base. The null last argument means no collector
// function is given for it. The class must exist before tolua_beginmodule can open its table for
// the entries that follow.
void registerNetEngine(lua_State* L) {
    tolua_cclass(L, kCNetEngine, kCNetEngine, kRefCountedBase, nullptr);
    tolua_beginmodule(L, kCNetEngine);
    // The constants are taken from the C++ class, so a value changed there reaches the scripts
    // with the next build.
    tolua_constant(L, "TYPE_ONCONNECT", CNetEngine::TYPE_ONCONNECT);
    tolua_constant(L, "TYPE_ONCLOSE", CNetEngine::TYPE_ONCLOSE);
    tolua_constant(L, "TYPE_ONMESSAGE", CNetEngine::TYPE_ONMESSAGE);
    tolua_constant(L, "TYPE_ONNETLOWER", CNetEngine::TYPE_ONNETLOWER);
    tolua_constant(L, "TYPE_ONNETCLOSE", CNetEngine::TYPE_ONNETCLOSE);
    tolua_function(L, "create", create);
    tolua_function(L, "Init", Init);
    tolua_function(L, "UnInit", UnInit);
    tolua_function(L, "Start", Start);
    tolua_function(L, "Stop", Stop);
    tolua_function(L, "isConnected", isConnected);
    tolua_function(L, "Send", Send);
    tolua_function(L, "Send_sg", Send_sg);
    tolua_function(L, "StopSingleGame", StopSingleGame);
    tolua_function(L, "IsSingleModeRun", IsSingleModeRun);
    tolua_function(L, "SetSingleModeRun", SetSingleModeRun);
    // Instantiated with Handlers, the shared functions work on CNetEngine objects and its handler
    // enum.
    tolua_function(L, "registerScriptHandler", handlerbindings::registerScriptHandler<Handlers>);
    tolua_function(L, "unregisterScriptHandler",
                   handlerbindings::unregisterScriptHandler<Handlers>);
    tolua_function(L, "getScriptHandler", handlerbindings::getScriptHandler<Handlers>);
    tolua_function(L, "setNetDisconnectWaitingTime", setNetDisconnectWaitingTime);
    tolua_endmodule(L);
}

}  // namespace netbinding

// Registers all classes of the module in one Lua state. tolua_open comes first because it sets up
// the registry tables that the later tolua++ calls use.
int tolua_NetEngine_luabinding_open(lua_State* L) {
    using namespace netbinding;
    tolua_open(L);
    // Creates a metatable for each name. The base names must be here too: registerLiquidParticle
    // fetches the metatable of kNodeBase and changes it before it registers its own class.
    for (const char* type : {kCNetEngine, kUtf8ToGb2312, kGb2312ToUtf8, kUnicodeToGb2312, kTools,
                             kLiquidParticle, kRefCountedBase, kNodeBase}) {
        tolua_usertype(L, type);
    }
    // A null name stands for the global table, so the classes become globals. Each
    // tolua_beginmodule pushes a table that its tolua_endmodule pops, so the calls must stay
    // paired.
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    registerTools(L);
    registerConverters(L);
    registerNetEngine(L);
    registerLiquidParticle(L);
    tolua_endmodule(L);
    return 1;
}

// Carries the luaopen_ prefix that Lua's module loader looks for and does the same registration.
int luaopen_NetEngine_luabinding(lua_State* L) {
    return tolua_NetEngine_luabinding_open(L);
}
