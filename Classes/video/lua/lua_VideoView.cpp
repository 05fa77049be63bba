// The script binding of the video view, class engine.ui.VideoView, in the engine's style.
#include "video/lua/lua_VideoView.h"

extern "C" {
#include <lauxlib.h>
}

#include <cstdio>
#include <memory>
#include <string>

#include "engine/lua/EngineStyle.h"
#include "engine/lua/ScriptHandler.h"
#include "engine/lua/UiBindings.h"
#include "video/VideoView.h"

using zelframe::VideoView;
using namespace engine::lua;

namespace {

constexpr const char* kVideoView = "engine.ui.VideoView";
constexpr float kDanmakuNumber = 26.0f;
constexpr int kDanmakuCode = -1;

// One call of a method: its two names for the error texts, self and the argument count.
class Method {
public:
    Method(lua_State* L, const char* name) : state(L) {
        std::snprintf(binding, sizeof binding, "lua_engine_ui_VideoView_%s", name);
        std::snprintf(scriptName, sizeof scriptName, "%s:%s", kVideoView, name);
    }

    /// The widget in argument 1; null only after raising (a raise does not return).
    VideoView* self() {
        tolua_Error err{};
        if (!isSelf(state, kVideoView, &err)) {
            raiseFunctionError(state, binding, &err);
            return nullptr;
        }
        auto* view = selfObject<VideoView>(state);
        if (view == nullptr) {
            raiseInvalidCobj(state, binding);
        }
        return view;
    }
    int argc() const { return argumentCount(state); }
    /// Raises the engine's text for a call with a count it does not take.
    int wrongCount(int expected) {
        return raiseWrongArgumentCount(state, scriptName, argc(), expected);
    }
    /// Raises the engine's text for arguments of the wrong kind.
    int invalid() { return raiseInvalidArguments(state, binding); }

private:
    lua_State* state;
    char binding[64];
    char scriptName[64];
};

// Self and exactly `expected` arguments; null only after raising.
VideoView* selfWith(lua_State* L, const char* name, int expected) {
    Method method(L, name);
    VideoView* view = method.self();
    if (method.argc() != expected) {
        method.wrongCount(expected);
        return nullptr;
    }
    return view;
}

int VideoView_create(lua_State* L) {
    tolua_Error err{};
    if (!isClassTable(L, kVideoView, &err)) {
        return raiseFunctionError(L, "lua_engine_ui_VideoView_create", &err);
    }
    const int argc = argumentCount(L);
    if (argc != 0) {
        return raiseWrongArgumentCountStatic(L, "engine.ui.VideoView:create", argc, 0);
    }
    object_to_luaval(L, VideoView::create(), kVideoView);
    return 1;
}

int VideoView_play(lua_State* L) {
    Method method(L, "play");
    VideoView* self = method.self();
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
            if (!luaval_to_std_string(L, 2, &url) || !luaval_to_std_string(L, 3, &extra)) {
                return method.invalid();
            }
            self->play(url, extra);
            return 0;
        case 3:
            for (int i = 0; i < 3; ++i) {
                if (!luaval_to_int32(L, 2 + i, &numbers[i])) {
                    return method.invalid();
                }
            }
            self->play(numbers[0], numbers[1], numbers[2]);
            return 0;
        default:
            return method.wrongCount(1);
    }
}

int VideoView_addDanmaku(lua_State* L) {
    Method method(L, "addDanmaku");
    VideoView* self = method.self();
    if (self == nullptr) {
        return 0;
    }
    const int argc = method.argc();
    if (argc < 1 || argc > 3) {
        return method.wrongCount(1);
    }
    std::string text;
    float number = kDanmakuNumber;
    int code = kDanmakuCode;
    if (!luaval_to_std_string(L, 2, &text) || (argc >= 2 && !luaval_to_float(L, 3, &number)) ||
        (argc >= 3 && !luaval_to_int32(L, 4, &code))) {
        return method.invalid();
    }
    self->addDanmaku(text, number, code);
    return 0;
}

// --- methods of no argument ------------------------------------------------------------

template <void (VideoView::*Command)()>
int command(lua_State* L, const char* name) {
    if (VideoView* self = selfWith(L, name, 0)) {
        (self->*Command)();
    }
    return 0;
}

int VideoView_pause(lua_State* L) {
    return command<&VideoView::pause>(L, "pause");
}

int VideoView_resume(lua_State* L) {
    return command<&VideoView::resume>(L, "resume");
}

int VideoView_stop(lua_State* L) {
    return command<&VideoView::stop>(L, "stop");
}

int VideoView_isPlaying(lua_State* L) {
    VideoView* self = selfWith(L, "isPlaying", 0);
    if (self == nullptr) {
        return 0;
    }
    lua_pushboolean(L, self->isPlaying() ? 1 : 0);
    return 1;
}

int VideoView_getDuration(lua_State* L) {
    VideoView* self = selfWith(L, "getDuration", 0);
    if (self == nullptr) {
        return 0;
    }
    lua_pushinteger(L, self->getDuration());
    return 1;
}

int VideoView_getCurrentPosition(lua_State* L) {
    VideoView* self = selfWith(L, "getCurrentPosition", 0);
    if (self == nullptr) {
        return 0;
    }
    lua_pushinteger(L, self->getCurrentPosition());
    return 1;
}

int VideoView_getPlaySource(lua_State* L) {
    VideoView* self = selfWith(L, "getPlaySource", 0);
    if (self == nullptr) {
        return 0;
    }
    const std::string source = self->getPlaySource();
    lua_pushlstring(L, source.data(), source.size());
    return 1;
}

int VideoView_isFullScreenEnabled(lua_State* L) {
    VideoView* self = selfWith(L, "isFullScreenEnabled", 0);
    if (self == nullptr) {
        return 0;
    }
    lua_pushboolean(L, self->isFullScreenEnabled() ? 1 : 0);
    return 1;
}

int VideoView_isKeepAspectRatioEnabled(lua_State* L) {
    VideoView* self = selfWith(L, "isKeepAspectRatioEnabled", 0);
    if (self == nullptr) {
        return 0;
    }
    lua_pushboolean(L, self->isKeepAspectRatioEnabled() ? 1 : 0);
    return 1;
}

// --- methods of one or two arguments ---------------------------------------------------

template <void (VideoView::*Setter)(bool)>
int flagSetter(lua_State* L, const char* name) {
    Method method(L, name);
    VideoView* self = selfWith(L, name, 1);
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

int VideoView_setFullScreenEnabled(lua_State* L) {
    return flagSetter<&VideoView::setFullScreenEnabled>(L, "setFullScreenEnabled");
}

int VideoView_setKeepAspectRatioEnabled(lua_State* L) {
    return flagSetter<&VideoView::setKeepAspectRatioEnabled>(L, "setKeepAspectRatioEnabled");
}

template <void (VideoView::*Take)(const std::string&)>
int textTaker(lua_State* L, const char* name) {
    Method method(L, name);
    VideoView* self = selfWith(L, name, 1);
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

int VideoView_loadThumb(lua_State* L) {
    return textTaker<&VideoView::loadThumb>(L, "loadThumb");
}

int VideoView_addVideoEventNtf(lua_State* L) {
    return textTaker<&VideoView::addVideoEventNtf>(L, "addVideoEventNtf");
}

int VideoView_seekTo(lua_State* L) {
    Method method(L, "seekTo");
    VideoView* self = selfWith(L, "seekTo", 1);
    if (self == nullptr) {
        return 0;
    }
    int position = 0;
    if (!luaval_to_int32(L, 2, &position)) {
        return method.invalid();
    }
    self->seekTo(position);
    return 0;
}

int VideoView_onVideoEvent(lua_State* L) {
    Method method(L, "onVideoEvent");
    VideoView* self = selfWith(L, "onVideoEvent", 2);
    if (self == nullptr) {
        return 0;
    }
    int event = 0;
    int argument = 0;
    if (!luaval_to_int32(L, 2, &event) || !luaval_to_int32(L, 3, &argument)) {
        return method.invalid();
    }
    self->onVideoEvent(static_cast<VideoView::EventType>(event), argument);
    return 0;
}

int VideoView_onChatEvent(lua_State* L) {
    Method method(L, "onChatEvent");
    VideoView* self = selfWith(L, "onChatEvent", 2);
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

// The script function in argument 2; null after raising.
std::shared_ptr<ScriptHandler> handlerArgument(lua_State* L, const char* name) {
    Method method(L, name);
    if (lua_type(L, 2) != LUA_TFUNCTION) {
        method.invalid();
        return nullptr;
    }
    return ScriptHandler::take(L, 2);
}

int VideoView_addVideoEventListener(lua_State* L) {
    VideoView* self = selfWith(L, "addVideoEventListener", 1);
    if (self == nullptr) {
        return 0;
    }
    std::shared_ptr<ScriptHandler> handler = handlerArgument(L, "addVideoEventListener");
    if (handler == nullptr) {
        return 0;
    }
    // The old listener, and with it its script function, goes when this one replaces it.
    self->addVideoEventListener(
        [handler](VideoView* sender, VideoView::EventType event, int argument) {
            lua_State* state = handler->state();
            if (state == nullptr) {
                return;
            }
            object_to_luaval(state, sender, kVideoView);
            lua_pushinteger(state, static_cast<int>(event));
            lua_pushinteger(state, argument);
            handler->call(3);
        });
    return 0;
}

int VideoView_addChatEventListener(lua_State* L) {
    VideoView* self = selfWith(L, "addChatEventListener", 1);
    if (self == nullptr) {
        return 0;
    }
    std::shared_ptr<ScriptHandler> handler = handlerArgument(L, "addChatEventListener");
    if (handler == nullptr) {
        return 0;
    }
    self->addChatEventListener(
        [handler](VideoView* sender, const std::string& first, const std::string& second) {
            lua_State* state = handler->state();
            if (state == nullptr) {
                return;
            }
            object_to_luaval(state, sender, kVideoView);
            lua_pushlstring(state, first.data(), first.size());
            lua_pushlstring(state, second.data(), second.size());
            handler->call(3);
        });
    return 0;
}

const luaL_Reg kMethods[] = {
    {"create", VideoView_create},
    {"play", VideoView_play},
    {"pause", VideoView_pause},
    {"resume", VideoView_resume},
    {"stop", VideoView_stop},
    {"seekTo", VideoView_seekTo},
    {"isPlaying", VideoView_isPlaying},
    {"getDuration", VideoView_getDuration},
    {"getCurrentPosition", VideoView_getCurrentPosition},
    {"getPlaySource", VideoView_getPlaySource},
    {"setFullScreenEnabled", VideoView_setFullScreenEnabled},
    {"isFullScreenEnabled", VideoView_isFullScreenEnabled},
    {"setKeepAspectRatioEnabled", VideoView_setKeepAspectRatioEnabled},
    {"isKeepAspectRatioEnabled", VideoView_isKeepAspectRatioEnabled},
    {"loadThumb", VideoView_loadThumb},
    {"addVideoEventNtf", VideoView_addVideoEventNtf},
    {"addDanmaku", VideoView_addDanmaku},
    {"addVideoEventListener", VideoView_addVideoEventListener},
    {"addChatEventListener", VideoView_addChatEventListener},
    {"onVideoEvent", VideoView_onVideoEvent},
    {"onChatEvent", VideoView_onChatEvent},
};

}  // namespace

int registerVideoView(lua_State* L) {
    beginUiModule(L);
    // Created only through create(); the scene graph owns the widgets, so no collector.
    registerEngineClass<VideoView>(L, "VideoView", kVideoView, "engine.Widget", nullptr);
    tolua_beginmodule(L, "VideoView");
    for (const luaL_Reg& method : kMethods) {
        tolua_function(L, method.name, method.func);
    }
    tolua_endmodule(L);
    endUiModule(L);
    return 0;
}
