// engine.Label: text nodes for scripts.
extern "C" {
#include <lua.h>
}
#include <tolua++.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/lua/ArgCheck.h"
#include "engine/lua/BindingParts.h"
#include "engine/script/ScriptEngine.h"
#include "engine/text/Label.h"

namespace engine::lua {
namespace {

// Lets scripts create labels and read or change their text and colour. Each call describes its
// arguments in an ArgCheck, and for methods labelSelf then judges that check and fetches the
// native object, so the label is touched only after both have succeeded. Text crosses as a Lua
// string and a colour as three separate numbers.
constexpr const char* kLabel = "engine.Label";

std::string stringArg(lua_State* L, int index) {
    // The value must be a string or a number, as lua_tolstring gives null for other types. Passing
    // the length on keeps zero bytes inside the text.
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return std::string(text, length);
}

// A colour channel: a number clamped to 0..255.
uint8_t channel(lua_State* L, int index) {
    const double value = static_cast<double>(lua_tonumber(L, index));
    // NaN is handled first because std::clamp would hand it on, and casting it to an integer is
    // undefined. 300 gives 255, -5 gives 0 and 127.9 gives 127.
    return static_cast<uint8_t>(std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 255.0));
}

// Finishes `check` and takes self; null after raising.
Label* labelSelf(lua_State* L, ArgCheck& check, const char* function) {
    if (!check.done()) {
        check.raise();
        return nullptr;
    }
    Label* self = objectAt<Label>(L, 1);
    if (self == nullptr) {
        raiseInvalidSelf(L, function);
    }
    return self;
}

int Label_create(lua_State* L) {
    ArgCheck check(L, "create");
    // The check runs before Label::create, so a bad call makes no label.
    if (!check.classTable(kLabel).string().number().done()) {
        return check.raise();
    }
    ScriptEngine::getInstance().pushObject(L, Label::create(stringArg(L, 2), toFloat(L, 3)),
                                           kLabel);
    return 1;
}

int Label_setString(lua_State* L) {
    ArgCheck check(L, "setString");
    check.instance(kLabel).string();
    if (Label* self = labelSelf(L, check, "setString")) {
        self->setString(stringArg(L, 2));
    }
    return 0;
}

int Label_getString(lua_State* L) {
    ArgCheck check(L, "getString");
    check.instance(kLabel);
    Label* self = labelSelf(L, check, "getString");
    if (self == nullptr) {
        return 0;
    }
    lua_pushlstring(L, self->getString().data(), self->getString().size());
    return 1;
}

int Label_setColor(lua_State* L) {
    ArgCheck check(L, "setColor");
    check.instance(kLabel).number().number().number();
    if (Label* self = labelSelf(L, check, "setColor")) {
        self->setColor(Color3B{channel(L, 2), channel(L, 3), channel(L, 4)});
    }
    return 0;
}

int Label_getColor(lua_State* L) {
    ArgCheck check(L, "getColor");
    check.instance(kLabel);
    Label* self = labelSelf(L, check, "getColor");
    if (self == nullptr) {
        return 0;
    }
    const Color3B& c = self->getColor();
    lua_pushnumber(L, c.r);
    lua_pushnumber(L, c.g);
    lua_pushnumber(L, c.b);
    return 3;
}

}  // namespace

void registerLabelBindings(lua_State* L) {
    // tolua++ copies the base's ancestors into the new class at this point, so engine.Sprite must
    // be registered earlier for a label to count as a node too. Both type names must already be
    // declared with tolua_usertype.
    tolua_cclass(L, "Label", kLabel, "engine.Sprite", nullptr);
    tolua_beginmodule(L, "Label");
    tolua_function(L, "create", Label_create);
    tolua_function(L, "setString", Label_setString);
    tolua_function(L, "getString", Label_getString);
    tolua_function(L, "setColor", Label_setColor);
    tolua_function(L, "getColor", Label_getColor);
    tolua_endmodule(L);
    ScriptEngine::getInstance().registerScriptType<Label>("Label", kLabel);
}

}  // namespace engine::lua
