#pragma once

#include <map>
#include <string>

#include "engine/core/RefCounted.h"

struct lua_State;

namespace zelframe {

/// Handler types of the results handed to scripts. Any int is accepted as a type.
enum ScriptHandlerType : int {
    TYPE_RESULT = 1,        ///< onExcuteResult texts and voice-chat events
    TYPE_TTAPI_RESULT = 2,  ///< onExcuteHandlerResult texts of type 2
    TYPE_AMAP_RESULT = 3,   ///< the map service's results
};

/// The service dispatcher: the scripts' one way into the platform services (by method
/// name or by call id) and the way back for results that arrive on foreign threads.
/// Everything but onExecuteResult() runs on the main thread.
class SdkManager : public engine::RefCounted {
public:
    /// The process's one instance, created on first use (safe from any thread).
    static SdkManager* getInstance();
    /// Nothing to set up: never false.
    bool Init() { return true; }
    /// Does nothing.
    void UnInit() {}

    /// Runs the named service call with the string elements of the JSON array `params`.
    /// True when `method` names a known call (exact case) that got the strings it needs and
    /// whose Java method was found and ran; false otherwise, with nothing sent.
    bool invoke(const std::string& method, const std::string& params);
    /// Runs the bridge operation of the call id at stack index 2 (arguments from index 3
    /// on); returns the number of values it pushed (0 for ids outside every range).
    int callfunc(lua_State* L);

    /// Makes `handler` (a script engine function reference) the handler of `type`; an
    /// earlier handler of the type is dropped.
    void registerScriptHandler(int handler, ScriptHandlerType type);
    /// Drops the handler of `type`, if any.
    void unregisterScriptHandler(ScriptHandlerType type);
    /// The handler of `type`, or -1.
    int getScriptHandler(ScriptHandlerType type) const;

    /// Queues `text` for the handler of `type`, looked up when the main thread delivers it
    /// on its next frame. Returns at once; callable from any thread.
    void onExecuteResult(ScriptHandlerType type, const std::string& text);
    /// onExecuteResult(TYPE_RESULT, text).
    void onExecuteResult(const std::string& text);

private:
    SdkManager() = default;
    /// The voice-chat operations, call ids 1401 to 1419; the number of values pushed.
    int callAgoraApiFunc(lua_State* L);
    void deliver(int type, const std::string& text);
    void forget(int handler);

    std::map<int, int> handlers;  // main thread only
};

}  // namespace zelframe
