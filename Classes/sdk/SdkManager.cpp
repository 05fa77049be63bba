// The service dispatcher: named calls, call ids and results queued for the scripts.
#include "sdk/SdkManager.h"

#include <lua.hpp>

#include "engine/core/MainLoop.h"
#include "engine/script/ScriptEngine.h"
#include "sdk/LuaArgs.h"
#include "sdk/PushSdkManager.h"
#include "sdk/Qh360SdkManager.h"
#include "sdk/SdkBase.h"
#include "sdk/ServiceLog.h"
#include "sdk/TwsdkManager.h"
#include "sdk/amap/AMapManager.h"

namespace zelframe {

SdkManager* SdkManager::getInstance() {
    // A function-local static: the Java entries may reach here first, from any thread.
    static SdkManager* instance = new SdkManager();
    return instance;
}

bool SdkManager::invoke(const std::string& method, const std::string& params) {
    // Rows with a parameter list shorter than they need call nothing: a sign-in without
    // its password is a script error, not a request to send. A row whose Java method is
    // missing reports false: nothing was sent.
    TwsdkManager* account = TwsdkManager::getInstance();
    Qh360SdkManager* partner = Qh360SdkManager::getInstance();
    if (method == "loginByHistory") {
        return account->loginByHistory();
    }
    if (method == "third_login") {
        return partner->doSdkLogin(SdkBase::getInstance()->ParseFlag(params));
    }
    if (method == "third_quitgame") {
        return partner->doQuitGame();
    }
    if (method == "third_switchAccount") {
        return partner->doSdkSwitchAccount(SdkBase::getInstance()->ParseFlag(params));
    }

    const std::vector<std::string> p = SdkBase::getInstance()->SeparateParams(params);
    if (method == "checkAccountExist") {
        if (p.empty()) {
            ServiceLog::invokeRefused(method, params, "1 string", p.size());
            return false;
        }
        return account->checkAccountExist(p[0]);
    }
    if (method == "getSmsCaptcha") {
        if (p.size() == 1) {
            return account->getSmsCaptcha(p[0]);
        }
        if (p.size() != 2) {
            ServiceLog::invokeRefused(method, params, "1 or 2 strings", p.size());
            return false;
        }
        return account->getSmsCaptcha(p[0], p[1]);
    }
    using TwoTexts = bool (TwsdkManager::*)(const std::string&, const std::string&);
    static const std::map<std::string, TwoTexts> kTwoTextRows = {
        {"login", &TwsdkManager::login},
        {"register", &TwsdkManager::regis},
        {"registerBySmsCaptcha", &TwsdkManager::registerBySmsCaptcha},
        {"test", &TwsdkManager::test},
        {"bindMobile", &TwsdkManager::bindMobile},
    };
    auto row = kTwoTextRows.find(method);
    if (row == kTwoTextRows.end() || p.size() < 2) {
        ServiceLog::invokeRefused(method, params, row == kTwoTextRows.end() ? "" : "2 strings",
                                  p.size());
        return false;
    }
    return (account->*(row->second))(p[0], p[1]);
}

int SdkManager::callfunc(lua_State* L) {
    const int id = sdk::LuaArgs::integer(L, 2);
    if (id >= 101 && id <= 106) {
        return TwsdkManager::getInstance()->callfunc(L);
    }
    if (id >= 1101 && id <= 1108) {
        return PushSdkManager::getInstance()->callfunc(L);
    }
    if (id >= 1301 && id <= 1313) {
        return AMapManager::getInstance()->callfunc(L);
    }
    if (id >= 1401 && id <= 1419) {
        return callAgoraApiFunc(L);
    }
    ServiceLog::unknownCallId(id);
    return 0;
}

void SdkManager::registerScriptHandler(int handler, ScriptHandlerType type) {
    unregisterScriptHandler(type);
    handlers[type] = handler;
}

void SdkManager::unregisterScriptHandler(ScriptHandlerType type) {
    auto found = handlers.find(type);
    if (found == handlers.end()) {
        return;
    }
    const int handler = found->second;
    handlers.erase(found);
    forget(handler);
}

int SdkManager::getScriptHandler(ScriptHandlerType type) const {
    auto found = handlers.find(type);
    return found != handlers.end() ? found->second : -1;
}

// The function reference is the dispatcher's to free, unless another type still uses it.
void SdkManager::forget(int handler) {
    for (const auto& entry : handlers) {
        if (entry.second == handler) {
            return;
        }
    }
    engine::ScriptEngine::getInstance().removeHandler(handler);
}

void SdkManager::onExecuteResult(ScriptHandlerType type, const std::string& text) {
    const int kind = type;
    engine::MainLoop::getInstance().getScheduler().performFunctionInMainThread(
        [this, kind, text] { deliver(kind, text); });
}

void SdkManager::onExecuteResult(const std::string& text) {
    onExecuteResult(TYPE_RESULT, text);
}

void SdkManager::deliver(int type, const std::string& text) {
    const int handler = getScriptHandler(static_cast<ScriptHandlerType>(type));
    if (handler == -1) {
        return;
    }
    engine::ScriptEngine& script = engine::ScriptEngine::getInstance();
    lua_State* L = script.getLuaState();
    lua_pushlstring(L, text.data(), text.size());
    script.executeFunctionByHandler(handler, 1);
    lua_settop(L, 0);
}

}  // namespace zelframe
