// The scene-graph node: transform, children, drawing, actions and callbacks.
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>

#include "engine/gl/GlProgram.h"
#include "engine/gl/MatrixStack.h"
#include "engine/scene/Action.h"
#include "engine/scene/ActionManager.h"

namespace engine {

namespace {

// One counter serves all nodes, so a later call gives a higher number; sorting uses it to break
// ties between siblings of equal z.
uint64_t nextOrderOfArrival() {
    static uint64_t counter = 0;
    return ++counter;
}

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

}  // namespace

Node* Node::create() {
    auto* node = new Node();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

Node::Node()
    : actionManager(&ActionManager::getInstance()),
      scheduler(&MainLoop::getInstance().getScheduler()) {}

Node::~Node() {
    for (Node* child : children) {
        // A child retained elsewhere outlives this node and must not keep a pointer to it.
        child->parent = nullptr;
        child->release();
    }
    children.clear();
    // The manager holds the node by plain pointer, without retaining it, so a node can die with
    // actions still running on it; they are stopped here.
    actionManager->removeAllActionsFromTarget(this);
    scheduler->unscheduleAllForTarget(this);
    // A later node at the same address must not start paused.
    scheduler->resumeTarget(this);
    actionManager->resumeTarget(this);
    if (glProgram != nullptr) {
        glProgram->release();
    }
}

void Node::addChild(Node* child) {
    addChild(child, child != nullptr ? child->localZOrder : 0);
}

void Node::addChild(Node* child, int z) {
    addChild(child, z, child != nullptr ? child->tag : kInvalidTag);
}

// Silently does nothing for null, for the node itself, for an ancestor and for a child that
// already has a parent, so detach a child before moving it. Takes one reference, given back by
// detachChild() or the destructor.
void Node::addChild(Node* child, int z, int childTag) {
    if (child == nullptr || child == this || child->parent != nullptr) {
        return;
    }
    for (const Node* up = parent; up != nullptr; up = up->parent) {
        if (up == child) {
            return;  // would make a cycle
        }
    }
    child->retain();
    children.push_back(child);
    child->parent = this;
    child->localZOrder = z;
    child->tag = childTag;
    // A fresh number puts the child after siblings of the same z, even if it was here before.
    child->orderOfArrival = nextOrderOfArrival();
    // The model-view matrix left from an earlier parent is stale even though the child's own
    // transform has not changed.
    child->transformUpdated = true;
    reorderDirty = true;
    if (running) {
        child->onEnter();
    }
}

// The child exits and is cleaned up while still attached, and is released last, as that may
// destroy it. Without doCleanup its actions stay in the manager; under a running parent, onExit()
// pauses them until the child enters again.
void Node::detachChild(size_t index, bool doCleanup) {
    Node* child = children[index];
    if (running) {
        child->onExit();
    }
    if (doCleanup) {
        child->cleanup();
    }
    child->parent = nullptr;
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(index));
    child->release();
}

void Node::removeChild(Node* child, bool doCleanup) {
    auto found = std::find(children.begin(), children.end(), child);
    if (found != children.end()) {
        detachChild(static_cast<size_t>(found - children.begin()), doCleanup);
    }
}

void Node::removeAllChildren(bool doCleanup) {
    while (!children.empty()) {
        detachChild(children.size() - 1, doCleanup);
    }
}

void Node::removeFromParentAndCleanup(bool doCleanup) {
    if (parent != nullptr) {
        // The parent may hold the last reference, so nothing may touch this node afterwards.
        parent->removeChild(this, doCleanup);
    }
}

Node* Node::getChildByTag(int childTag) const {
    for (Node* child : children) {
        if (child->tag == childTag) {
            return child;
        }
    }
    return nullptr;
}

void Node::setLocalZOrder(int z) {
    if (z == localZOrder) {
        return;
    }
    localZOrder = z;
    // A new z also counts as a new arrival, so the node is drawn after siblings already at that z.
    orderOfArrival = nextOrderOfArrival();
    if (parent != nullptr) {
        parent->reorderDirty = true;
    }
}

// Orders by z, then by arrival: (0, 5), (-1, 7), (0, 4) become (-1, 7), (0, 4), (0, 5). Changes
// only mark the list, so several of them cost one sort at the next visit().
void Node::sortAllChildren() {
    if (!reorderDirty) {
        return;
    }
    std::stable_sort(children.begin(), children.end(), [](const Node* a, const Node* b) {
        return a->localZOrder != b->localZOrder ? a->localZOrder < b->localZOrder
                                                : a->orderOfArrival < b->orderOfArrival;
    });
    reorderDirty = false;
}

// The flags are cleared in different places: getNodeToParentTransform() clears transformDirty,
// visit() clears transformUpdated. With a single flag, reading the transform between frames would
// hide the move from the next visit().
void Node::markTransformDirty() {
    transformDirty = true;
    transformUpdated = true;
}

void Node::setPosition(const Vec2& newPosition) {
    if (newPosition != position) {
        position = newPosition;
        markTransformDirty();
    }
}

void Node::setAnchorPoint(const Vec2& anchor) {
    if (anchor != anchorPoint) {
        anchorPoint = anchor;
        markTransformDirty();
    }
}

void Node::setContentSize(const Size& size) {
    if (size.width != contentSize.width || size.height != contentSize.height) {
        contentSize = size;
        contentSizeDirty = true;
        markTransformDirty();
    }
}

void Node::setScale(float scale) {
    scaleX = scale;
    scaleY = scale;
    markTransformDirty();
}

void Node::setScaleX(float scale) {
    scaleX = scale;
    markTransformDirty();
}

void Node::setScaleY(float scale) {
    scaleY = scale;
    markTransformDirty();
}

void Node::setRotation(float degrees) {
    rotation = degrees;
    markTransformDirty();
}

// The product works from right to left: anchor to the origin, scale, rotate, then move, so the
// anchor lands on position. With position (100, 50), anchor (10, 10), scale 2 and no rotation, (0,
// 0) becomes (-10, -10), (-20, -20) and finally (80, 30).
const Mat4& Node::getNodeToParentTransform() const {
    if (transformDirty) {
        const Vec2 anchor = getAnchorPointInPoints();
        // Clockwise degrees, as 2-D scenes are usually laid out.
        nodeToParent = Mat4::translation(position.x, position.y) *
                       Mat4::rotationZ(-rotation * kDegreesToRadians) *
                       Mat4::scaling(scaleX, scaleY) * Mat4::translation(-anchor.x, -anchor.y);
        transformDirty = false;
    }
    return nodeToParent;
}

// Multiplies each ancestor in on the left. modelViewTransform would not do here, as it is only as
// fresh as the last visit().
Mat4 Node::getNodeToWorldTransform() const {
    Mat4 result = getNodeToParentTransform();
    for (const Node* up = parent; up != nullptr; up = up->parent) {
        result = up->getNodeToParentTransform() * result;
    }
    return result;
}

Vec2 Node::convertToWorldSpace(const Vec2& point) const {
    return getNodeToWorldTransform().transformPoint(point);
}

void Node::visit(Renderer& renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // Returns before the flags are cleared, so changes made while hidden are applied at the first
    // visit after the node shows again. Its children are skipped as well.
    if (!visible) {
        // Remember an ancestor's move for when the node shows again.
        if ((parentFlags & kFlagsTransformDirty) != 0) {
            transformUpdated = true;
        }
        return;
    }
    uint32_t flags = parentFlags;
    if (transformUpdated) {
        flags |= kFlagsTransformDirty;
    }
    if (contentSizeDirty) {
        flags |= kFlagsContentSizeDirty;
    }
    if ((flags & kFlagsTransformDirty) != 0) {
        modelViewTransform = parentTransform * getNodeToParentTransform();
    }
    // Cleared before drawing, so a change made by draw() or by a child counts for the next visit.
    transformUpdated = false;
    contentSizeDirty = false;
    // A size change concerns this node's own draw(); only a transform change is passed down.
    const uint32_t childFlags = flags & kFlagsTransformDirty;

    MatrixStack& stack = MatrixStack::getInstance();
    stack.push(MatrixKind::ModelView);
    stack.load(MatrixKind::ModelView, modelViewTransform);
    // Must come before the copy, as the split at z 0 below relies on sorted children. A child
    // added while drawing is not in the copy and waits for the next visit.
    sortAllChildren();
    // Keep the children alive even if drawing code removes them.
    std::vector<Node*> kept = children;
    for (Node* child : kept) {
        child->retain();
    }
    // The index runs on through both loops: children with negative z are drawn before this node,
    // the rest after it.
    size_t i = 0;
    for (; i < kept.size() && kept[i]->localZOrder < 0; ++i) {
        kept[i]->visit(renderer, modelViewTransform, childFlags);
    }
    draw(renderer, modelViewTransform, flags);
    for (; i < kept.size(); ++i) {
        kept[i]->visit(renderer, modelViewTransform, childFlags);
    }
    for (Node* child : kept) {
        child->release();
    }
    stack.pop(MatrixKind::ModelView);
}

void Node::draw(Renderer& /*renderer*/, const Mat4& /*transform*/, uint32_t /*flags*/) {}

void Node::setGlProgram(GlProgram* program) {
    if (program == glProgram) {
        return;
    }
    if (program != nullptr) {
        program->retain();
    }
    if (glProgram != nullptr) {
        glProgram->release();
    }
    glProgram = program;
}

// running is set before the children enter, so a child added from a sibling's onEnter() is entered
// by addChild(); it is not in the copy and so does not enter twice.
void Node::onEnter() {
    running = true;
    resumeSchedulerAndActions();
    std::vector<Node*> kept = children;
    for (Node* child : kept) {
        child->onEnter();
    }
}

void Node::onExit() {
    std::vector<Node*> kept = children;
    for (Node* child : kept) {
        child->onExit();
    }
    pauseSchedulerAndActions();
    running = false;
}

// Reaches the whole subtree, but leaves the running and paused states alone.
void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    for (Node* child : children) {
        child->cleanup();
    }
}

// The action is bound to the node at once, but while the node is not running the target is paused
// and no step happens until it is resumed, as onEnter() does. The action is returned even when the
// manager refused it.
Action* Node::runAction(Action* action) {
    if (action != nullptr) {
        actionManager->addAction(action, this, !running);
    }
    return action;
}

void Node::stopAllActions() {
    actionManager->removeAllActionsFromTarget(this);
}

// The manager searches all targets, so an action running on another node is stopped too.
void Node::stopAction(Action* action) {
    actionManager->removeAction(action);
}

void Node::stopActionByTag(int actionTag) {
    actionManager->removeActionByTag(actionTag, this);
}

Action* Node::getActionByTag(int actionTag) const {
    return actionManager->getActionByTag(actionTag, this);
}

size_t Node::getNumberOfRunningActions() const {
    return actionManager->getNumberOfRunningActionsInTarget(this);
}

Scheduler::Id Node::schedule(Scheduler::Callback callback, float interval) {
    return scheduler->schedule(std::move(callback), this, interval, 0, !running);
}

void Node::unschedule(Scheduler::Id id) {
    scheduler->unschedule(id);
}

void Node::unscheduleAllCallbacks() {
    scheduler->unscheduleAllForTarget(this);
}

// Affects this node alone, not its children. onEnter() lifts the same pause, so entering the scene
// again resumes a node paused by hand.
void Node::pause() {
    pauseSchedulerAndActions();
}

void Node::resume() {
    resumeSchedulerAndActions();
}

void Node::pauseSchedulerAndActions() {
    scheduler->pauseTarget(this);
    actionManager->pauseTarget(this);
}

void Node::resumeSchedulerAndActions() {
    scheduler->resumeTarget(this);
    actionManager->resumeTarget(this);
}

}  // namespace engine
