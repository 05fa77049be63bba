// The service dispatcher: named calls, call ids and results queued for the scripts.
#include "sdk/SdkManager.h"

#include <lua.hpp>

#include <cstdint>
#include <vector>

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

namespace {

// What a named call reads from its parameter text before its bridge call.
enum class Reads { nothing, flag, strings };

// The parameters as its row reads them.
struct InvokeArgs {
    bool flag = true;
    std::vector<std::string> strings;
};

// One named call: what it reads, how many strings it takes (`need` is the refusal's words
// for that), and its bridge call. Rows with a parameter list shorter than they need call
// nothing: a sign-in without its password is a script error, not a request to send.
struct InvokeRow {
    const char* method;
    Reads reads;
    size_t fewest;
    size_t most;
    const char* need;
    bool (*call)(const InvokeArgs& args);
};

constexpr size_t kAny = SIZE_MAX;

TwsdkManager* account() {
    return TwsdkManager::getInstance();
}

Qh360SdkManager* partner() {
    return Qh360SdkManager::getInstance();
}

// The invoke table, in the order the services' documentation lists it. A row whose Java
// method is missing reports false: nothing was sent.
const InvokeRow kInvokeRows[] = {
    {"login", Reads::strings, 2, kAny, "2 strings",
     [](const InvokeArgs& a) { return account()->login(a.strings[0], a.strings[1]); }},
    {"loginByHistory", Reads::nothing, 0, kAny, "",
     [](const InvokeArgs&) { return account()->loginByHistory(); }},
    {"checkAccountExist", Reads::strings, 1, kAny, "1 string",
     [](const InvokeArgs& a) { return account()->checkAccountExist(a.strings[0]); }},
    {"register", Reads::strings, 2, kAny, "2 strings",
     [](const InvokeArgs& a) { return account()->regis(a.strings[0], a.strings[1]); }},
    {"registerBySmsCaptcha", Reads::strings, 2, kAny, "2 strings",
     [](const InvokeArgs& a) {
         return account()->registerBySmsCaptcha(a.strings[0], a.strings[1]);
     }},
    {"test", Reads::strings, 2, kAny, "2 strings",
     [](const InvokeArgs& a) { return account()->test(a.strings[0], a.strings[1]); }},
    {"getSmsCaptcha", Reads::strings, 1, 2, "1 or 2 strings",
     [](const InvokeArgs& a) {
         return a.strings.size() == 1 ? account()->getSmsCaptcha(a.strings[0])
                                      : account()->getSmsCaptcha(a.strings[0], a.strings[1]);
     }},
    {"bindMobile", Reads::strings, 2, kAny, "2 strings",
     [](const InvokeArgs& a) { return account()->bindMobile(a.strings[0], a.strings[1]); }},
    {"third_login", Reads::flag, 0, kAny, "",
     [](const InvokeArgs& a) { return partner()->doSdkLogin(a.flag); }},
    {"third_quitgame", Reads::nothing, 0, kAny, "",
     [](const InvokeArgs&) { return partner()->doQuitGame(); }},
    {"third_switchAccount", Reads::flag, 0, kAny, "",
     [](const InvokeArgs& a) { return partner()->doSdkSwitchAccount(a.flag); }},
};

const InvokeRow* findRow(const std::string& method) {
    for (const InvokeRow& row : kInvokeRows) {
        if (method == row.method) {
            return &row;
        }
    }
    return nullptr;
}

// Reads what `row` takes from `params`; false when the strings are too few or too many.
bool readArgs(const InvokeRow& row, const std::string& params, InvokeArgs* args) {
    switch (row.reads) {
        case Reads::nothing:
            return true;
        case Reads::flag:
            args->flag = SdkBase::getInstance()->ParseFlag(params);
            return true;
        case Reads::strings:
            args->strings = SdkBase::getInstance()->SeparateParams(params);
            return args->strings.size() >= row.fewest && args->strings.size() <= row.most;
    }
    return false;
}

// One multiplexer's block of call ids.
struct CallRange {
    int first;
    int last;
    int (*call)(SdkManager* dispatcher, lua_State* L);
};

}  // namespace

bool SdkManager::invoke(const std::string& method, const std::string& params) {
    const InvokeRow* row = findRow(method);
    InvokeArgs args;
    if (row != nullptr && readArgs(*row, params, &args)) {
        return row->call(args);
    }
    ServiceLog::invokeRefused(method, params, row != nullptr ? row->need : "", args.strings.size());
    return false;
}

int SdkManager::callfunc(lua_State* L) {
    static const CallRange kRanges[] = {
        {101, 106,
         [](SdkManager*, lua_State* S) { return TwsdkManager::getInstance()->callfunc(S); }},
        {1101, 1108,
         [](SdkManager*, lua_State* S) { return PushSdkManager::getInstance()->callfunc(S); }},
        {1301, 1313,
         [](SdkManager*, lua_State* S) { return AMapManager::getInstance()->callfunc(S); }},
        {1401, 1419, [](SdkManager* self, lua_State* S) { return self->callAgoraApiFunc(S); }},
    };
    const int id = sdk::LuaArgs::integer(L, 2);
    for (const CallRange& range : kRanges) {
        if (id >= range.first && id <= range.last) {
            return range.call(this, L);
        }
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
    // The lambda holds its own copy of the text, since the caller's string may be gone when the
    // main thread runs it.
    engine::MainLoop::getInstance().getScheduler().performFunctionInMainThread(
        [this, kind, text] { deliver(kind, text); });
}

void SdkManager::onExecuteResult(const std::string& text) {
    onExecuteResult(TYPE_RESULT, text);
}

void SdkManager::deliver(int type, const std::string& text) {
    // Looked up at delivery, not when queued, so a result whose handler was removed meanwhile is
    // dropped.
    const int handler = getScriptHandler(static_cast<ScriptHandlerType>(type));
    if (handler == -1) {
        return;
    }
    engine::ScriptEngine& script = engine::ScriptEngine::getInstance();
    lua_State* L = script.getLuaState();
    lua_pushlstring(L, text.data(), text.size());
    script.executeFunctionByHandler(handler, 1);
    // Empties the whole current stack frame, so no caller may still need values on it.
    lua_settop(L, 0);
}

}  // namespace zelframe
