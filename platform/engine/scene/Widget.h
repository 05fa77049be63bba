#pragma once

#include "engine/gl/Types.h"
#include "engine/scene/Node.h"

namespace engine {

/// Base of UI widgets: a node that knows its place on screen and can be cloned.
class Widget : public Node {
public:
    /// A new autoreleased widget.
    static Widget* create();

    /// The smallest world-space (design units) rectangle holding the widget's content.
    Rect getWorldBoundingBox() const;
    /// The world-space position of the content's bottom-left corner (0, 0).
    Vec2 getWorldBottomLeft() const { return convertToWorldSpace({0, 0}); }
    /// The world-space position of the content's top-right corner.
    Vec2 getWorldTopRight() const {
        return convertToWorldSpace({getContentSize().width, getContentSize().height});
    }

    /// A new autoreleased copy: createCloneInstance(), the node properties, then
    /// copySpecialProperties(). Children are not copied.
    Widget* clone();

protected:
    /// A new autoreleased widget of the same class.
    virtual Widget* createCloneInstance();
    /// Copies what a subclass adds, from `model` into this widget.
    virtual void copySpecialProperties(Widget* model);
};

}  // namespace engine
