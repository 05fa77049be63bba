// The script binding of the video view, class engine.ui.VideoView, in the engine's style.
#include "video/lua/lua_VideoView.h"

extern "C" {
#include <lauxlib.h>
}

#include <memory>
#include <string>

#include "engine/lua/EngineStyle.h"
#include "engine/lua/ScriptHandler.h"
#include "engine/lua/UiBindings.h"
#include "video/VideoView.h"

using zelframe::VideoView;
using namespace engine::lua;

namespace {

// The class is registered from this constant and the listeners push their widget under its
// scriptType, so the name scripts see on a sender cannot drift from the registered one.
constexpr EngineClass kVideoView{"VideoView", "engine.ui.VideoView", "lua_engine_ui_"};
// This and the code below stand in for what a script leaves out: a call with the text alone sends
// 26 and -1.
constexpr float kDanmakuNumber = 26.0f;
constexpr int kDanmakuCode = -1;

// The argument count alone picks the overload, and types are checked only afterwards: one argument
// is a url, two are a url and its extra text, three are integers. Arguments start at stack index
// 2, because index 1 holds the widget.
int play(lua_State* L) {
    EngineCall method(L);
    // Passing -1 leaves the count open here, since several counts are valid; the switch below
    // checks it instead.
    VideoView* self = method.self<VideoView>(-1);
    if (self == nullptr) {
        return 0;
    }
    std::string url;
    std::string extra;
    int numbers[3] = {};
    switch (method.argc()) {
        case 1:
            if (!luaval_to_std_string(L, 2, &url)) {
                return method.invalid();
            }
            self->play(url);
            return 0;
        case 2:
            // Both texts are converted before the player is touched, so a bad second argument does
            // not start the url without its extra.
            if (!luaval_to_std_string(L, 2, &url) || !luaval_to_std_string(L, 3, &extra)) {
                return method.invalid();
            }
            self->play(url, extra);
            return 0;
        case 3:
            for (int i = 0; i < 3; ++i) {
                // The integers sit at stack indices 2, 3 and 4; the first one that fails to
                // convert ends the call with nothing played.
                if (!luaval_to_int32(L, 2 + i, &numbers[i])) {
                    return method.invalid();
                }
            }
            self->play(numbers[0], numbers[1], numbers[2]);
            return 0;
        default:
            // Reached with no argument or with more than three.
            return method.wrongCount(1);
    }
}

int addDanmaku(lua_State* L) {
    EngineCall method(L);
    VideoView* self = method.self<VideoView>(-1);
    if (self == nullptr) {
        return 0;
    }
    const int argc = method.argc();
    // Checked before any conversion, so the reads below can rely on the text's place being filled
    // and on argc telling which optional values are present.
    if (argc < 1 || argc > 3) {
        return method.wrongCount(1);
    }
    std::string text;
    float number = kDanmakuNumber;
    int code = kDanmakuCode;
    // The argc tests short-circuit, so an absent value is never read and keeps its default. With
    // argc 2, index 3 replaces number while code stays -1; a value that is present but does not
    // convert fails the whole call.
    if (!luaval_to_std_string(L, 2, &text) || (argc >= 2 && !luaval_to_float(L, 3, &number)) ||
        (argc >= 3 && !luaval_to_int32(L, 4, &code))) {
        return method.invalid();
    }
    self->addDanmaku(text, number, code);
    return 0;
}

// --- methods of no argument ------------------------------------------------------------

template <void (VideoView::*Command)()>
int command(lua_State* L) {
    // The member pointer is a template argument, so each command gets a plain C function of its
    // own to register, and the call through it still dispatches virtually.
    if (VideoView* self = EngineCall(L).self<VideoView>(0)) {
        (self->*Command)();
    }
    return 0;
}

// Getters of a flag and of a whole number, const or not.
template <auto Flag>
int flagGetter(lua_State* L) {
    VideoView* self = EngineCall(L).self<VideoView>(0);
    if (self == nullptr) {
        return 0;
    }
    // For isPlaying, false can also mean that the Java call failed; scripts cannot tell the two
    // apart.
    lua_pushboolean(L, (self->*Flag)() ? 1 : 0);
    return 1;
}

template <auto Number>
int numberGetter(lua_State* L) {
    VideoView* self = EngineCall(L).self<VideoView>(0);
    if (self == nullptr) {
        return 0;
    }
    lua_pushinteger(L, (self->*Number)());
    return 1;
}

int getPlaySource(lua_State* L) {
    VideoView* self = EngineCall(L).self<VideoView>(0);
    if (self == nullptr) {
        return 0;
    }
    const std::string source = self->getPlaySource();
    // Pushed with its length, so a zero byte inside the text does not cut it short. A failed query
    // gives the script an empty string, not nil.
    lua_pushlstring(L, source.data(), source.size());
    return 1;
}

// --- methods of one or two arguments ---------------------------------------------------

template <void (VideoView::*Setter)(bool)>
int flagSetter(lua_State* L) {
    EngineCall method(L);
    VideoView* self = method.self<VideoView>(1);
    if (self == nullptr) {
        return 0;
    }
    bool enabled = false;
    if (!luaval_to_boolean(L, 2, &enabled)) {
        return method.invalid();
    }
    (self->*Setter)(enabled);
    return 0;
}

// Serves the methods that hand a single text on to the Java view. The text is held in a local
// string, which outlives the call made with it.
template <void (VideoView::*Take)(const std::string&)>
int textTaker(lua_State* L) {
    EngineCall method(L);
    VideoView* self = method.self<VideoView>(1);
    if (self == nullptr) {
        return 0;
    }
    std::string text;
    if (!luaval_to_std_string(L, 2, &text)) {
        return method.invalid();
    }
    (self->*Take)(text);
    return 0;
}

int seekTo(lua_State* L) {
    EngineCall method(L);
    VideoView* self = method.self<VideoView>(1);
    if (self == nullptr) {
        return 0;
    }
    int position = 0;
    if (!luaval_to_int32(L, 2, &position)) {
        return method.invalid();
    }
    // Passed on without a range check: negative positions and ones past the end reach the widget
    // as given.
    self->seekTo(position);
    return 0;
}

// Lets a script raise a video event itself. It takes the same path as an event from Java, so the
// listener runs before this call returns.
int onVideoEvent(lua_State* L) {
    EngineCall method(L);
    VideoView* self = method.self<VideoView>(2);
    if (self == nullptr) {
        return 0;
    }
    int event = 0;
    int argument = 0;
    if (!luaval_to_int32(L, 2, &event) || !luaval_to_int32(L, 3, &argument)) {
        return method.invalid();
    }
    // EventType has int as its fixed underlying type, so a code without an enumerator is still a
    // valid value and reaches the listener unchanged.
    self->onVideoEvent(static_cast<VideoView::EventType>(event), argument);
    return 0;
}

int onChatEvent(lua_State* L) {
    EngineCall method(L);
    VideoView* self = method.self<VideoView>(2);
    if (self == nullptr) {
        return 0;
    }
    std::string first;
    std::string second;
    if (!luaval_to_std_string(L, 2, &first) || !luaval_to_std_string(L, 3, &second)) {
        return method.invalid();
    }
    self->onChatEvent(first, second);
    return 0;
}

// --- listeners -------------------------------------------------------------------------

// The widget in `self` and the script function in argument 2 of a listener setter; null
// only after raising.
std::shared_ptr<ScriptHandler> listenerArguments(lua_State* L, VideoView** self) {
    EngineCall method(L);
    *self = method.self<VideoView>(1);
    if (*self == nullptr) {
        return nullptr;
    }
    // Only a real function is accepted: nil is refused, so a script cannot clear a listener this
    // way, and so is a table with a __call metamethod.
    if (lua_type(L, 2) != LUA_TFUNCTION) {
        method.invalid();
        return nullptr;
    }
    // Taken last, once both arguments have passed, so a refused call creates no handler.
    return ScriptHandler::take(L, 2);
}

// The handler is captured as a shared_ptr because std::function copies its target: when a widget
// is cloned its listeners are copied too, and both then share one script function, held until the
// last copy goes.
int addVideoEventListener(lua_State* L) {
    VideoView* self = nullptr;
    std::shared_ptr<ScriptHandler> handler = listenerArguments(L, &self);
    if (handler == nullptr) {
        return 0;
    }
    // The old listener, and with it its script function, goes when this one replaces it.
    self->addVideoEventListener(
        [handler](VideoView* sender, VideoView::EventType event, int argument) {
            lua_State* state = handler->state();
            // Without a state there is nothing to call into, so the event is dropped.
            if (state == nullptr) {
                return;
            }
            object_to_luaval(state, sender, kVideoView.scriptType);
            // The script receives the bare number, for example 3 for COMPLETED.
            lua_pushinteger(state, static_cast<int>(event));
            lua_pushinteger(state, argument);
            // The count must match the three values pushed above, in the order the script function
            // receives them: widget, event, argument.
            handler->call(3);
        });
    return 0;
}

int addChatEventListener(lua_State* L) {
    VideoView* self = nullptr;
    std::shared_ptr<ScriptHandler> handler = listenerArguments(L, &self);
    if (handler == nullptr) {
        return 0;
    }
    self->addChatEventListener(
        [handler](VideoView* sender, const std::string& first, const std::string& second) {
            lua_State* state = handler->state();
            if (state == nullptr) {
                return;
            }
            object_to_luaval(state, sender, kVideoView.scriptType);
            // Lua copies the bytes, so the texts need to live only as long as this call; the
            // explicit lengths keep any zero bytes.
            lua_pushlstring(state, first.data(), first.size());
            lua_pushlstring(state, second.data(), second.size());
            handler->call(3);
        });
    return 0;
}

}  // namespace

int registerVideoView(lua_State* L) {
    beginUiModule(L);
    // Created only through create(); the scene graph owns the widgets, so no collector.
    beginEngineClass<VideoView>(L, kVideoView, "engine.Widget", nullptr);
    // The functions must be set while the class is open, between beginEngineClass and
    // tolua_endmodule. A new entry without arguments, or with one flag or text, can use a template
    // above; overloads and optional arguments need a function of their own.
    setFunctions(L, kVideoView,
                 {{"create", createObject<VideoView>},
                  {"play", play},
                  {"pause", command<&VideoView::pause>},
                  {"resume", command<&VideoView::resume>},
                  {"stop", command<&VideoView::stop>},
                  {"seekTo", seekTo},
                  {"isPlaying", flagGetter<&VideoView::isPlaying>},
                  {"getDuration", numberGetter<&VideoView::getDuration>},
                  {"getCurrentPosition", numberGetter<&VideoView::getCurrentPosition>},
                  {"getPlaySource", getPlaySource},
                  {"setFullScreenEnabled", flagSetter<&VideoView::setFullScreenEnabled>},
                  {"isFullScreenEnabled", flagGetter<&VideoView::isFullScreenEnabled>},
                  {"setKeepAspectRatioEnabled", flagSetter<&VideoView::setKeepAspectRatioEnabled>},
                  {"isKeepAspectRatioEnabled", flagGetter<&VideoView::isKeepAspectRatioEnabled>},
                  {"loadThumb", textTaker<&VideoView::loadThumb>},
                  {"addVideoEventNtf", textTaker<&VideoView::addVideoEventNtf>},
                  {"addDanmaku", addDanmaku},
                  {"addVideoEventListener", addVideoEventListener},
                  {"addChatEventListener", addChatEventListener},
                  {"onVideoEvent", onVideoEvent},
                  {"onChatEvent", onChatEvent}});
    // Closes the class first and then the UI module, the reverse of the order in which they were
    // opened.
    tolua_endmodule(L);
    endUiModule(L);
    return 0;
}
