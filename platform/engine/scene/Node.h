#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/MainLoop.h"
#include "engine/core/RefCounted.h"
#include "engine/core/Scheduler.h"
#include "engine/gl/Mat4.h"
#include "engine/gl/Types.h"

namespace engine {

class Action;
class ActionManager;
class GlProgram;
class Renderer;

/// A scene-graph node: a transform, children in local-Z order and a place for drawing,
/// actions and scheduled callbacks. Children are retained by their parent.
class Node : public RefCounted {
public:
    /// Flags passed down through visit() and draw().
    enum : uint32_t {
        /// The node's transform, or an ancestor's, changed since the last visit.
        kFlagsTransformDirty = 1u << 0,
        /// The node's content size changed since the last visit.
        kFlagsContentSizeDirty = 1u << 1,
    };
    /// The tag of a node nobody tagged.
    static constexpr int kInvalidTag = -1;

    /// A new initialised node, autoreleased.
    static Node* create();

    Node();
    ~Node() override;

    /// Initialisation after construction; true on success.
    virtual bool init() { return true; }

    /// Adds a child (retained) with its current local Z order.
    virtual void addChild(Node* child);
    /// Adds a child with local Z order `z`.
    void addChild(Node* child, int z);
    /// Adds a child with local Z order `z` and tag `childTag`.
    void addChild(Node* child, int z, int childTag);
    /// Removes and releases a child; `cleanup` also stops its actions and callbacks.
    virtual void removeChild(Node* child, bool cleanup = true);
    /// Removes every child.
    void removeAllChildren(bool cleanup = true);
    /// Removes the node from its parent, stopping its actions and callbacks.
    void removeFromParent() { removeFromParentAndCleanup(true); }
    /// Removes the node from its parent.
    void removeFromParentAndCleanup(bool cleanup);
    /// The first child with `childTag`, or null.
    Node* getChildByTag(int childTag) const;
    /// The children, in the order they were added (drawing order after the next sort).
    const std::vector<Node*>& getChildren() const { return children; }
    /// The number of children.
    size_t getChildrenCount() const { return children.size(); }
    /// The parent, or null.
    Node* getParent() const { return parent; }

    /// Drawing order among siblings: lower first; ties in order of arrival.
    void setLocalZOrder(int z);
    /// Drawing order among siblings.
    int getLocalZOrder() const { return localZOrder; }
    /// Renderer order across the whole scene (the draw commands' global Z).
    void setGlobalZOrder(float z) { globalZOrder = z; }
    /// Renderer order across the whole scene.
    float getGlobalZOrder() const { return globalZOrder; }

    /// Position of the anchor point in the parent's space.
    virtual void setPosition(const Vec2& newPosition);
    /// Position of the anchor point in the parent's space.
    void setPosition(float x, float y) { setPosition(Vec2{x, y}); }
    /// Position of the anchor point in the parent's space.
    const Vec2& getPosition() const { return position; }
    /// Anchor point, as a fraction of the content size ((0, 0) is bottom-left).
    virtual void setAnchorPoint(const Vec2& anchor);
    /// Anchor point, as a fraction of the content size.
    const Vec2& getAnchorPoint() const { return anchorPoint; }
    /// Anchor point in the node's own units.
    Vec2 getAnchorPointInPoints() const {
        return {anchorPoint.x * contentSize.width, anchorPoint.y * contentSize.height};
    }
    /// The untransformed size of the node.
    virtual void setContentSize(const Size& size);
    /// The untransformed size of the node.
    const Size& getContentSize() const { return contentSize; }
    /// Scale in both directions.
    virtual void setScale(float scale);
    /// Horizontal scale.
    virtual void setScaleX(float scale);
    /// Vertical scale.
    virtual void setScaleY(float scale);
    /// Horizontal scale (also the scale when both are equal).
    float getScale() const { return scaleX; }
    /// Horizontal scale.
    float getScaleX() const { return scaleX; }
    /// Vertical scale.
    float getScaleY() const { return scaleY; }
    /// Rotation in degrees, clockwise.
    virtual void setRotation(float degrees);
    /// Rotation in degrees, clockwise.
    float getRotation() const { return rotation; }
    /// Hidden nodes and their children are neither drawn nor visited.
    virtual void setVisible(bool value) { visible = value; }
    /// Whether the node is drawn.
    bool isVisible() const { return visible; }
    /// Opacity, 0 (transparent) to 255.
    virtual void setOpacity(uint8_t value) { opacity = value; }
    /// Opacity, 0 (transparent) to 255.
    uint8_t getOpacity() const { return opacity; }
    /// A number scripts use to find the node.
    void setTag(int value) { tag = value; }
    /// A number scripts use to find the node.
    int getTag() const { return tag; }
    /// A name scripts use to find the node.
    void setName(const std::string& value) { name = value; }
    /// A name scripts use to find the node.
    const std::string& getName() const { return name; }

    /// The transform from node space to the parent's space (cached until a setter runs).
    const Mat4& getNodeToParentTransform() const;
    /// The transform from node space to world (scene) space.
    Mat4 getNodeToWorldTransform() const;
    /// A node-space point in world space.
    Vec2 convertToWorldSpace(const Vec2& point) const;
    /// Whether a setter changed the transform since it was last computed.
    bool isTransformDirty() const { return transformDirty; }
    /// The model-view transform of the last visit.
    const Mat4& getModelViewTransform() const { return modelViewTransform; }

    /// Visits the subtree: children below zero, this node's draw(), the other children.
    virtual void visit(Renderer& renderer, const Mat4& parentTransform, uint32_t parentFlags);
    /// Queues this node's drawing; `transform` is its model-view transform.
    virtual void draw(Renderer& renderer, const Mat4& transform, uint32_t flags);
    /// The shader program the node draws with (retained).
    void setGlProgram(GlProgram* program);
    /// The shader program the node draws with, or null.
    GlProgram* getGlProgram() const { return glProgram; }

    /// Called when the node joins a running scene: starts its actions and callbacks.
    virtual void onEnter();
    /// Called when the node leaves a running scene: suspends its actions and callbacks.
    virtual void onExit();
    /// Whether the node is part of a running scene.
    bool isRunning() const { return running; }
    /// Stops every action and callback of the node and its children.
    virtual void cleanup();

    /// Runs `action` on this node (retained by the action manager); returns it.
    Action* runAction(Action* action);
    /// Stops every action of the node.
    void stopAllActions();
    /// Stops one action.
    void stopAction(Action* action);
    /// Stops the first action with `actionTag`.
    void stopActionByTag(int actionTag);
    /// The first running action with `actionTag`, or null.
    Action* getActionByTag(int actionTag) const;
    /// The number of actions running or waiting on the node.
    size_t getNumberOfRunningActions() const;
    /// The action manager the node uses (the shared one by default).
    ActionManager* getActionManager() const { return actionManager; }

    /// Calls `callback` every `interval` seconds while the node runs and is not paused.
    Scheduler::Id schedule(Scheduler::Callback callback, float interval = 0.0f);
    /// Stops one callback of the node.
    void unschedule(Scheduler::Id id);
    /// Stops every callback of the node.
    void unscheduleAllCallbacks();

    /// Suspends the node's callbacks and actions.
    virtual void pause();
    /// Lets the node's callbacks and actions run again.
    virtual void resume();

protected:
    /// Marks the transform as changed (recomputed lazily, reported to draw once).
    void markTransformDirty();
    /// Pauses the scheduler entries and actions of this node only.
    void pauseSchedulerAndActions();
    /// Resumes the scheduler entries and actions of this node only.
    void resumeSchedulerAndActions();
    /// Sorts children by local Z, then order of arrival, if needed.
    void sortAllChildren();

    Mat4 modelViewTransform;

private:
    Node* parent = nullptr;
    std::vector<Node*> children;
    bool reorderDirty = false;
    int localZOrder = 0;
    uint64_t orderOfArrival = 0;
    float globalZOrder = 0.0f;
    Vec2 position;
    Vec2 anchorPoint;
    Size contentSize;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float rotation = 0.0f;
    bool visible = true;
    uint8_t opacity = 255;
    int tag = kInvalidTag;
    std::string name;
    mutable Mat4 nodeToParent;
    mutable bool transformDirty = true;
    bool transformUpdated = true;
    bool contentSizeDirty = true;
    bool running = false;
    GlProgram* glProgram = nullptr;
    ActionManager* actionManager = nullptr;
    Scheduler* scheduler = nullptr;

    void detachChild(size_t index, bool cleanup);
};

}  // namespace engine
