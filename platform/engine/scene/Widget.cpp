// The base of UI widgets: a node with a place on screen.
#include "engine/scene/Widget.h"

#include <algorithm>

namespace engine {

Widget* Widget::create() {
    auto* widget = new Widget();
    if (!widget->init()) {
        // Not yet autoreleased, so it is deleted directly; a null return means init() failed.
        delete widget;
        return nullptr;
    }
    widget->autorelease();
    return widget;
}

Rect Widget::getWorldBoundingBox() const {
    const Size size = getContentSize();
    const Mat4 world = getNodeToWorldTransform();
    // Rotation can put any corner at an extreme, so all four are transformed: content 10 wide and
    // 20 high, turned by 90 degrees, gives a box 20 wide and 10 high.
    const Vec2 corners[4] = {world.transformPoint({0, 0}), world.transformPoint({size.width, 0}),
                             world.transformPoint({0, size.height}),
                             world.transformPoint({size.width, size.height})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

Widget* Widget::clone() {
    Widget* copy = createCloneInstance();
    // A failed creation passes on to the caller as null.
    if (copy == nullptr) {
        return nullptr;
    }
    copy->setPosition(getPosition());
    copy->setAnchorPoint(getAnchorPoint());
    copy->setContentSize(getContentSize());
    copy->setScaleX(getScaleX());
    copy->setScaleY(getScaleY());
    copy->setRotation(getRotation());
    copy->setVisible(isVisible());
    copy->setOpacity(getOpacity());
    copy->setTag(getTag());
    copy->setName(getName());
    copy->setLocalZOrder(getLocalZOrder());
    copy->setGlobalZOrder(getGlobalZOrder());
    // Runs last, so an override finds the node properties already set and may replace them.
    copy->copySpecialProperties(this);
    return copy;
}

// A subclass that does not override this is cloned as a plain Widget, without its own class.
Widget* Widget::createCloneInstance() {
    return Widget::create();
}

void Widget::copySpecialProperties(Widget* /*model*/) {}

}  // namespace engine
