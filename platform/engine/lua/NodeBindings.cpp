// Ref, Node, Scene, Widget, Sprite and Texture2D.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

#include <algorithm>
#include <string>

#include "engine/core/RefCounted.h"
#include "engine/lua/ArgCheck.h"
#include "engine/lua/BindingParts.h"
#include "engine/scene/Action.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Texture2D.h"
#include "engine/scene/Widget.h"
#include "engine/script/ScriptEngine.h"

namespace engine::lua {
namespace {

// Gives scripts the scene graph: reference counts, node properties and tree changes, actions,
// sprites and textures. A method first describes its arguments in an ArgCheck, often through
// nodeSelf or selfWithNumbers, and checkedSelf turns argument 1 into the native object or raises
// an error. Only then does the native method run, and results go back as numbers, a boolean or an
// object pushed by the script engine. Retains and releases made by scripts also pass through the
// script engine, which can refuse them. registerNodeBindings installs the classes, each base
// before those derived from it.
constexpr const char* kRef = "engine.Ref";
constexpr const char* kNode = "engine.Node";
constexpr const char* kSprite = "engine.Sprite";
constexpr const char* kTexture = "engine.Texture2D";

// The fallback type names the object where the script engine has no more specific script type for
// it; a null object becomes nil.
void push(lua_State* L, RefCounted* object, const char* fallbackType) {
    ScriptEngine::getInstance().pushObject(L, object, fallbackType);
}

// Finishes `check` and takes self as a T; null after raising.
template <typename T>
T* checkedSelf(lua_State* L, ArgCheck& check, const char* function) {
    // The check has to be finished before argument 1 is read as an object, since the userdata's
    // pointer is only meaningful once its type is known.
    if (!check.done()) {
        check.raise();
        return nullptr;
    }
    T* self = objectAt<T>(L, 1);
    // An argument can have the right script type and still give no native T, so this case has its
    // own error.
    if (self == nullptr) {
        raiseInvalidSelf(L, function);
    }
    return self;
}

// A method of `type` taking `numbers` numbers.
template <typename T>
T* selfWithNumbers(lua_State* L, const char* type, const char* function, int numbers) {
    ArgCheck check(L, function);
    check.instance(type);
    // Each round describes the next argument: with `numbers` at 2, as for setPosition, these are
    // the stack indices 2 and 3 after self at 1.
    for (int i = 0; i < numbers; ++i) {
        check.number();
    }
    return checkedSelf<T>(L, check, function);
}

// Fixes the class to Node for the methods below; `numbers` must match the indices the caller reads
// afterwards, so a method that reads index 3 passes 2.
Node* nodeSelf(lua_State* L, const char* function, int numbers = 0) {
    return selfWithNumbers<Node>(L, kNode, function, numbers);
}

// --- Ref -------------------------------------------------------------------------------

int Ref_retain(lua_State* L) {
    RefCounted* self = selfWithNumbers<RefCounted>(L, kRef, "retain", 0);
    // A null self stops the condition before the script engine is asked. A false result means that
    // the scripts' retains of this object have reached the limit named in the message, and no
    // further one was taken.
    if (self != nullptr && !ScriptEngine::getInstance().retainForScript(self)) {
        return raiseError(L,
                          "invalid 'retain' in function 'retain': the script holds %d retains of "
                          "this object",
                          static_cast<int>(ScriptEngine::kMaxScriptRetains));
    }
    return 0;
}

// Only references the scripts took are theirs to drop: a release beyond them would free an
// object that a parent, the pool or native code still uses.
int Ref_release(lua_State* L) {
    RefCounted* self = selfWithNumbers<RefCounted>(L, kRef, "release", 0);
    // With one script retain outstanding, the first release succeeds and a second one raises. The
    // object may be gone after a successful release, so nothing below may use self.
    if (self != nullptr && !ScriptEngine::getInstance().releaseForScript(self)) {
        return raiseError(L,
                          "invalid 'release' in function 'release': the script has no retain "
                          "left to release");
    }
    return 0;
}

int Ref_getReferenceCount(lua_State* L) {
    RefCounted* self = selfWithNumbers<RefCounted>(L, kRef, "getReferenceCount", 0);
    if (self == nullptr) {
        return 0;
    }
    // The number comes from the object itself, not from the script engine's record of what scripts
    // hold, so it does not tell a script how many releases it has left.
    lua_pushnumber(L, static_cast<lua_Number>(self->getReferenceCount()));
    return 1;
}

// --- Node ------------------------------------------------------------------------------

// create() of a node class: no argument after the class table.
template <typename T>
int createNode(lua_State* L, const char* type) {
    ArgCheck check(L, "create");
    // Checking comes before T::create, so a call with bad arguments raises without making a node.
    if (!check.classTable(type).done()) {
        return check.raise();
    }
    // T::create's result is pushed under the class's own name as the fallback; when creation gives
    // null, the script receives nil.
    push(L, T::create(), type);
    return 1;
}

int Node_create(lua_State* L) {
    // Lua can only call a plain function that takes the state, so each node class has a small
    // wrapper like this one that supplies createNode's type and name.
    return createNode<Node>(L, kNode);
}

int Node_addChild(lua_State* L) {
    ArgCheck check(L, "addChild");
    // Argument 2 may be of any class derived from engine.Node, such as a sprite. The two numbers
    // after it are optional.
    check.instance(kNode).instance(kNode).number(true).number(true);
    Node* self = checkedSelf<Node>(L, check, "addChild");
    if (self == nullptr) {
        return 0;
    }
    Node* child = objectAt<Node>(L, 2);
    // The type check does not rule out a null pointer here, and without this test addChild would
    // be handed one.
    if (child == nullptr) {
        return raiseError(L, "invalid 'child' in function 'addChild'");
    }
    // The number of values on the stack picks the overload: addChild(c) leaves 2, addChild(c, 5)
    // leaves 3 and addChild(c, 5, 7) leaves 4. Arguments left out take whatever the shorter native
    // overloads use, so no defaults are repeated here.
    const int top = lua_gettop(L);
    if (top >= 4) {
        self->addChild(child, toInt(L, 3), toInt(L, 4));
    } else if (top == 3) {
        self->addChild(child, toInt(L, 3));
    } else {
        self->addChild(child);
    }
    return 0;
}

int Node_removeFromParent(lua_State* L) {
    if (Node* self = nodeSelf(L, "removeFromParent")) {
        // The parent's reference may have been the last one, so self must not be used after this
        // call.
        self->removeFromParent();
    }
    return 0;
}

int Node_getParent(lua_State* L) {
    Node* self = nodeSelf(L, "getParent");
    if (self == nullptr) {
        return 0;
    }
    // A null parent reaches the script as nil, so a script can walk upwards until it gets nil.
    push(L, self->getParent(), kNode);
    return 1;
}

int Node_getChildrenCount(lua_State* L) {
    Node* self = nodeSelf(L, "getChildrenCount");
    if (self == nullptr) {
        return 0;
    }
    lua_pushnumber(L, static_cast<lua_Number>(self->getChildrenCount()));
    return 1;
}

int Node_getChildByTag(lua_State* L) {
    Node* self = nodeSelf(L, "getChildByTag", 1);
    if (self == nullptr) {
        return 0;
    }
    // The native lookup's null, like any null object, is pushed as nil, so scripts can test the
    // result directly.
    push(L, self->getChildByTag(toInt(L, 2)), kNode);
    return 1;
}

int Node_setPosition(lua_State* L) {
    if (Node* self = nodeSelf(L, "setPosition", 2)) {
        self->setPosition(toFloat(L, 2), toFloat(L, 3));
    }
    return 0;
}

int Node_getPosition(lua_State* L) {
    Node* self = nodeSelf(L, "getPosition");
    if (self == nullptr) {
        return 0;
    }
    // Two separate results are returned, not a table: a script writes local x, y =
    // node:getPosition(). The push order fixes which is which.
    lua_pushnumber(L, static_cast<lua_Number>(self->getPosition().x));
    lua_pushnumber(L, static_cast<lua_Number>(self->getPosition().y));
    return 2;
}

int Node_setScale(lua_State* L) {
    ArgCheck check(L, "setScale");
    check.instance(kNode).number().number(true);
    Node* self = checkedSelf<Node>(L, check, "setScale");
    if (self == nullptr) {
        return 0;
    }
    // setScale(2) leaves two values on the stack and takes the single-factor path, while
    // setScale(2, 0.5) leaves three and sets x to 2 and y to 0.5.
    if (lua_gettop(L) >= 3) {
        self->setScaleX(toFloat(L, 2));
        self->setScaleY(toFloat(L, 3));
    } else {
        self->setScale(toFloat(L, 2));
    }
    return 0;
}

int Node_getScale(lua_State* L) {
    Node* self = nodeSelf(L, "getScale");
    if (self == nullptr) {
        return 0;
    }
    // Both factors are returned even if the script set them with a single number, because x and y
    // can differ.
    lua_pushnumber(L, static_cast<lua_Number>(self->getScaleX()));
    lua_pushnumber(L, static_cast<lua_Number>(self->getScaleY()));
    return 2;
}

int Node_setRotation(lua_State* L) {
    if (Node* self = nodeSelf(L, "setRotation", 1)) {
        self->setRotation(toFloat(L, 2));
    }
    return 0;
}

int Node_getRotation(lua_State* L) {
    Node* self = nodeSelf(L, "getRotation");
    if (self == nullptr) {
        return 0;
    }
    lua_pushnumber(L, static_cast<lua_Number>(self->getRotation()));
    return 1;
}

int Node_setVisible(lua_State* L) {
    ArgCheck check(L, "setVisible");
    // selfWithNumbers can only describe numbers, so a method with a boolean argument builds its
    // own check.
    check.instance(kNode).boolean();
    if (Node* self = checkedSelf<Node>(L, check, "setVisible")) {
        self->setVisible(lua_toboolean(L, 2) != 0);
    }
    return 0;
}

int Node_isVisible(lua_State* L) {
    Node* self = nodeSelf(L, "isVisible");
    if (self == nullptr) {
        return 0;
    }
    lua_pushboolean(L, self->isVisible() ? 1 : 0);
    return 1;
}

int Node_setOpacity(lua_State* L) {
    if (Node* self = nodeSelf(L, "setOpacity", 1)) {
        // Clamping happens while the value is still an int. A bare cast to uint8_t would wrap,
        // turning 300 into 44 and -20 into 236; here they become 255 and 0.
        self->setOpacity(static_cast<uint8_t>(std::clamp(toInt(L, 2), 0, 255)));
    }
    return 0;
}

int Node_getOpacity(lua_State* L) {
    Node* self = nodeSelf(L, "getOpacity");
    if (self == nullptr) {
        return 0;
    }
    lua_pushnumber(L, static_cast<lua_Number>(self->getOpacity()));
    return 1;
}

int Node_setContentSize(lua_State* L) {
    if (Node* self = nodeSelf(L, "setContentSize", 2)) {
        // Width and height are passed on as given, with no range check at this level.
        self->setContentSize(Size{toFloat(L, 2), toFloat(L, 3)});
    }
    return 0;
}

int Node_getContentSize(lua_State* L) {
    Node* self = nodeSelf(L, "getContentSize");
    if (self == nullptr) {
        return 0;
    }
    // Width is pushed before height, the same order in which setContentSize takes them, so the
    // results can be passed straight to that call.
    lua_pushnumber(L, static_cast<lua_Number>(self->getContentSize().width));
    lua_pushnumber(L, static_cast<lua_Number>(self->getContentSize().height));
    return 2;
}

int Node_setAnchorPoint(lua_State* L) {
    if (Node* self = nodeSelf(L, "setAnchorPoint", 2)) {
        // The values are not limited to 0..1 here; whatever the script gives is handed to the node
        // as floats.
        self->setAnchorPoint(Vec2{toFloat(L, 2), toFloat(L, 3)});
    }
    return 0;
}

int Node_getAnchorPoint(lua_State* L) {
    Node* self = nodeSelf(L, "getAnchorPoint");
    if (self == nullptr) {
        return 0;
    }
    lua_pushnumber(L, static_cast<lua_Number>(self->getAnchorPoint().x));
    lua_pushnumber(L, static_cast<lua_Number>(self->getAnchorPoint().y));
    return 2;
}

int Node_setLocalZOrder(lua_State* L) {
    if (Node* self = nodeSelf(L, "setLocalZOrder", 1)) {
        self->setLocalZOrder(toInt(L, 2));
    }
    return 0;
}

int Node_getLocalZOrder(lua_State* L) {
    Node* self = nodeSelf(L, "getLocalZOrder");
    if (self == nullptr) {
        return 0;
    }
    lua_pushnumber(L, static_cast<lua_Number>(self->getLocalZOrder()));
    return 1;
}

int Node_setTag(lua_State* L) {
    if (Node* self = nodeSelf(L, "setTag", 1)) {
        self->setTag(toInt(L, 2));
    }
    return 0;
}

int Node_getTag(lua_State* L) {
    Node* self = nodeSelf(L, "getTag");
    if (self == nullptr) {
        return 0;
    }
    lua_pushnumber(L, static_cast<lua_Number>(self->getTag()));
    return 1;
}

int Node_runAction(lua_State* L) {
    ArgCheck check(L, "runAction");
    // Argument 2 must carry the script type engine.Action or one derived from it; other userdata,
    // such as a node, is turned down before its pointer is read.
    check.instance(kNode).instance("engine.Action");
    Node* self = checkedSelf<Node>(L, check, "runAction");
    if (self == nullptr) {
        return 0;
    }
    auto* action = objectAt<Action>(L, 2);
    // As with a child in addChild, the right script type does not guarantee a native object, so
    // null is caught before the node sees it.
    if (action == nullptr) {
        return raiseError(L, "invalid 'action' in function 'runAction'");
    }
    self->runAction(action);
    // Cutting the stack to self and the action leaves the action on top, so the script gets back
    // the very value it passed in, without a new push.
    lua_settop(L, 2);
    return 1;
}

int Node_stopAllActions(lua_State* L) {
    if (Node* self = nodeSelf(L, "stopAllActions")) {
        self->stopAllActions();
    }
    return 0;
}

int Node_getNumberOfRunningActions(lua_State* L) {
    Node* self = nodeSelf(L, "getNumberOfRunningActions");
    if (self == nullptr) {
        return 0;
    }
    lua_pushnumber(L, static_cast<lua_Number>(self->getNumberOfRunningActions()));
    return 1;
}

// --- Scene, Widget ---------------------------------------------------------------------

int Scene_create(lua_State* L) {
    // Scene differs from Node only in the class created and the type name checked; its other
    // methods come from Node through inheritance.
    return createNode<Scene>(L, "engine.Scene");
}

int Widget_create(lua_State* L) {
    return createNode<Widget>(L, "engine.Widget");
}

// --- Sprite, Texture2D -----------------------------------------------------------------

int Sprite_create(lua_State* L) {
    ArgCheck check(L, "create");
    // The file name is optional, so both Sprite:create() and Sprite:create(file) pass this check.
    if (!check.classTable(kSprite).string(true).done()) {
        return check.raise();
    }
    // With only the class table on the stack there is no file name to read, so this path makes a
    // sprite without one.
    if (lua_gettop(L) < 2) {
        push(L, Sprite::create(), kSprite);
        return 1;
    }
    size_t length = 0;
    const char* file = lua_tolstring(L, 2, &length);
    // nil when not loaded; the log line names the script line that asked
    push(L, Sprite::create(std::string(file, length), scriptPosition(L)), kSprite);
    return 1;
}

int Sprite_createWithTexture(lua_State* L) {
    ArgCheck check(L, "createWithTexture");
    // The class table is argument 1 because the script calls with a colon on the class, which puts
    // the texture at index 2.
    if (!check.classTable(kSprite).instance(kTexture).done()) {
        return check.raise();
    }
    push(L, Sprite::createWithTexture(objectAt<Texture2D>(L, 2)), kSprite);
    return 1;
}

int Sprite_getTexture(lua_State* L) {
    ArgCheck check(L, "getTexture");
    check.instance(kSprite);
    Sprite* self = checkedSelf<Sprite>(L, check, "getTexture");
    if (self == nullptr) {
        return 0;
    }
    // The texture goes out as an object of its own, so the script can pass it on to
    // createWithTexture.
    push(L, self->getTexture(), kTexture);
    return 1;
}

int Texture2D_createWithFile(lua_State* L) {
    ArgCheck check(L, "createWithFile");
    if (!check.classTable(kTexture).string().done()) {
        return check.raise();
    }
    size_t length = 0;
    const char* file = lua_tolstring(L, 2, &length);
    // The length keeps the name intact even with zero bytes in it, and the script position is
    // passed along as in Sprite_create.
    push(L, Texture2D::createWithFile(std::string(file, length), scriptPosition(L)), kTexture);
    return 1;
}

int Texture2D_getWidth(lua_State* L) {
    // nodeSelf does not fit here, because a texture is not a node; the class and type name are
    // given directly.
    Texture2D* self = selfWithNumbers<Texture2D>(L, kTexture, "getWidth", 0);
    if (self == nullptr) {
        return 0;
    }
    lua_pushnumber(L, static_cast<lua_Number>(self->getWidth()));
    return 1;
}

int Texture2D_getHeight(lua_State* L) {
    Texture2D* self = selfWithNumbers<Texture2D>(L, kTexture, "getHeight", 0);
    if (self == nullptr) {
        return 0;
    }
    lua_pushnumber(L, static_cast<lua_Number>(self->getHeight()));
    return 1;
}

}  // namespace

void registerNodeBindings(lua_State* L) {
    // Classes are registered from the base down, because tolua++ copies a base's ancestors when
    // the derived class is registered. If Sprite came before Node, a sprite would not be accepted
    // where engine.Ref is expected. The type names must already be declared with tolua_usertype.
    tolua_cclass(L, "Ref", kRef, "", nullptr);
    tolua_beginmodule(L, "Ref");
    tolua_function(L, "retain", Ref_retain);
    tolua_function(L, "release", Ref_release);
    tolua_function(L, "getReferenceCount", Ref_getReferenceCount);
    tolua_endmodule(L);

    // With kRef as the base, nodes and their subclasses find retain, release and getReferenceCount
    // without registering them again.
    tolua_cclass(L, "Node", kNode, kRef, nullptr);
    tolua_beginmodule(L, "Node");
    tolua_function(L, "create", Node_create);
    tolua_function(L, "addChild", Node_addChild);
    tolua_function(L, "removeFromParent", Node_removeFromParent);
    tolua_function(L, "getParent", Node_getParent);
    tolua_function(L, "getChildrenCount", Node_getChildrenCount);
    tolua_function(L, "getChildByTag", Node_getChildByTag);
    tolua_function(L, "setPosition", Node_setPosition);
    tolua_function(L, "getPosition", Node_getPosition);
    tolua_function(L, "setScale", Node_setScale);
    tolua_function(L, "getScale", Node_getScale);
    tolua_function(L, "setRotation", Node_setRotation);
    tolua_function(L, "getRotation", Node_getRotation);
    tolua_function(L, "setVisible", Node_setVisible);
    tolua_function(L, "isVisible", Node_isVisible);
    tolua_function(L, "setOpacity", Node_setOpacity);
    tolua_function(L, "getOpacity", Node_getOpacity);
    tolua_function(L, "setContentSize", Node_setContentSize);
    tolua_function(L, "getContentSize", Node_getContentSize);
    tolua_function(L, "setAnchorPoint", Node_setAnchorPoint);
    tolua_function(L, "getAnchorPoint", Node_getAnchorPoint);
    tolua_function(L, "setLocalZOrder", Node_setLocalZOrder);
    tolua_function(L, "getLocalZOrder", Node_getLocalZOrder);
    tolua_function(L, "setTag", Node_setTag);
    tolua_function(L, "getTag", Node_getTag);
    tolua_function(L, "runAction", Node_runAction);
    tolua_function(L, "stopAllActions", Node_stopAllActions);
    tolua_function(L, "getNumberOfRunningActions", Node_getNumberOfRunningActions);
    // Closing the class table puts the enclosing module back on top of the stack; without it the
    // next class would be registered inside Node.
    tolua_endmodule(L);

    tolua_cclass(L, "Scene", "engine.Scene", kNode, nullptr);
    tolua_beginmodule(L, "Scene");
    // This entry hides the create inherited from Node. Without it, the lookup on the Scene table
    // would reach Node_create, which makes a plain node.
    tolua_function(L, "create", Scene_create);
    tolua_endmodule(L);

    tolua_cclass(L, "Widget", "engine.Widget", kNode, nullptr);
    tolua_beginmodule(L, "Widget");
    tolua_function(L, "create", Widget_create);
    tolua_endmodule(L);

    tolua_cclass(L, "Sprite", kSprite, kNode, nullptr);
    tolua_beginmodule(L, "Sprite");
    tolua_function(L, "create", Sprite_create);
    tolua_function(L, "createWithTexture", Sprite_createWithTexture);
    tolua_function(L, "getTexture", Sprite_getTexture);
    tolua_endmodule(L);

    // Texture2D derives from Ref, not Node, so scripts can retain and release a texture, but
    // addChild turns one down.
    tolua_cclass(L, "Texture2D", kTexture, kRef, nullptr);
    tolua_beginmodule(L, "Texture2D");
    tolua_function(L, "createWithFile", Texture2D_createWithFile);
    tolua_function(L, "getWidth", Texture2D_getWidth);
    tolua_function(L, "getHeight", Texture2D_getHeight);
    tolua_endmodule(L);
}

}  // namespace engine::lua
