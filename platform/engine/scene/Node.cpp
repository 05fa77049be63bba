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
    : actionManager_(&ActionManager::getInstance()),
      scheduler_(&MainLoop::getInstance().getScheduler()) {}

Node::~Node() {
    for (Node* child : children_) {
        child->parent_ = nullptr;
        child->release();
    }
    children_.clear();
    actionManager_->removeAllActionsFromTarget(this);
    scheduler_->unscheduleAllForTarget(this);
    // A later node at the same address must not start paused.
    scheduler_->resumeTarget(this);
    actionManager_->resumeTarget(this);
    if (glProgram_ != nullptr) {
        glProgram_->release();
    }
}

void Node::addChild(Node* child) {
    addChild(child, child != nullptr ? child->localZOrder_ : 0);
}

void Node::addChild(Node* child, int localZOrder) {
    addChild(child, localZOrder, child != nullptr ? child->tag_ : kInvalidTag);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    if (child == nullptr || child == this || child->parent_ != nullptr) {
        return;
    }
    for (const Node* up = parent_; up != nullptr; up = up->parent_) {
        if (up == child) {
            return;  // would make a cycle
        }
    }
    child->retain();
    children_.push_back(child);
    child->parent_ = this;
    child->localZOrder_ = localZOrder;
    child->tag_ = tag;
    child->orderOfArrival_ = nextOrderOfArrival();
    child->transformUpdated_ = true;
    reorderDirty_ = true;
    if (running_) {
        child->onEnter();
    }
}

void Node::detachChild(size_t index, bool doCleanup) {
    Node* child = children_[index];
    if (running_) {
        child->onExit();
    }
    if (doCleanup) {
        child->cleanup();
    }
    child->parent_ = nullptr;
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
    child->release();
}

void Node::removeChild(Node* child, bool doCleanup) {
    auto found = std::find(children_.begin(), children_.end(), child);
    if (found != children_.end()) {
        detachChild(static_cast<size_t>(found - children_.begin()), doCleanup);
    }
}

void Node::removeAllChildren(bool doCleanup) {
    while (!children_.empty()) {
        detachChild(children_.size() - 1, doCleanup);
    }
}

void Node::removeFromParentAndCleanup(bool doCleanup) {
    if (parent_ != nullptr) {
        parent_->removeChild(this, doCleanup);
    }
}

Node* Node::getChildByTag(int tag) const {
    for (Node* child : children_) {
        if (child->tag_ == tag) {
            return child;
        }
    }
    return nullptr;
}

void Node::setLocalZOrder(int z) {
    if (z == localZOrder_) {
        return;
    }
    localZOrder_ = z;
    orderOfArrival_ = nextOrderOfArrival();
    if (parent_ != nullptr) {
        parent_->reorderDirty_ = true;
    }
}

void Node::sortAllChildren() {
    if (!reorderDirty_) {
        return;
    }
    std::stable_sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        return a->localZOrder_ != b->localZOrder_ ? a->localZOrder_ < b->localZOrder_
                                                  : a->orderOfArrival_ < b->orderOfArrival_;
    });
    reorderDirty_ = false;
}

void Node::markTransformDirty() {
    transformDirty_ = true;
    transformUpdated_ = true;
}

void Node::setPosition(const Vec2& position) {
    if (position != position_) {
        position_ = position;
        markTransformDirty();
    }
}

void Node::setAnchorPoint(const Vec2& anchor) {
    if (anchor != anchorPoint_) {
        anchorPoint_ = anchor;
        markTransformDirty();
    }
}

void Node::setContentSize(const Size& size) {
    if (size.width != contentSize_.width || size.height != contentSize_.height) {
        contentSize_ = size;
        contentSizeDirty_ = true;
        markTransformDirty();
    }
}

void Node::setScale(float scale) {
    scaleX_ = scale;
    scaleY_ = scale;
    markTransformDirty();
}

void Node::setScaleX(float scale) {
    scaleX_ = scale;
    markTransformDirty();
}

void Node::setScaleY(float scale) {
    scaleY_ = scale;
    markTransformDirty();
}

void Node::setRotation(float degrees) {
    rotation_ = degrees;
    markTransformDirty();
}

const Mat4& Node::getNodeToParentTransform() const {
    if (transformDirty_) {
        const Vec2 anchor = getAnchorPointInPoints();
        // Clockwise degrees, as 2-D scenes are usually laid out.
        transform_ = Mat4::translation(position_.x, position_.y) *
                     Mat4::rotationZ(-rotation_ * kDegreesToRadians) *
                     Mat4::scaling(scaleX_, scaleY_) * Mat4::translation(-anchor.x, -anchor.y);
        transformDirty_ = false;
    }
    return transform_;
}

Mat4 Node::getNodeToWorldTransform() const {
    Mat4 result = getNodeToParentTransform();
    for (const Node* up = parent_; up != nullptr; up = up->parent_) {
        result = up->getNodeToParentTransform() * result;
    }
    return result;
}

Vec2 Node::convertToWorldSpace(const Vec2& point) const {
    return getNodeToWorldTransform().transformPoint(point);
}

void Node::visit(Renderer& renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!visible_) {
        // Remember an ancestor's move for when the node shows again.
        if ((parentFlags & kFlagsTransformDirty) != 0) {
            transformUpdated_ = true;
        }
        return;
    }
    uint32_t flags = parentFlags;
    if (transformUpdated_) {
        flags |= kFlagsTransformDirty;
    }
    if (contentSizeDirty_) {
        flags |= kFlagsContentSizeDirty;
    }
    if ((flags & kFlagsTransformDirty) != 0) {
        modelViewTransform_ = parentTransform * getNodeToParentTransform();
    }
    transformUpdated_ = false;
    contentSizeDirty_ = false;
    const uint32_t childFlags = flags & kFlagsTransformDirty;

    MatrixStack& stack = MatrixStack::getInstance();
    stack.push(MatrixKind::ModelView);
    stack.load(MatrixKind::ModelView, modelViewTransform_);
    sortAllChildren();
    // Keep the children alive even if drawing code removes them.
    std::vector<Node*> children = children_;
    for (Node* child : children) {
        child->retain();
    }
    size_t i = 0;
    for (; i < children.size() && children[i]->localZOrder_ < 0; ++i) {
        children[i]->visit(renderer, modelViewTransform_, childFlags);
    }
    draw(renderer, modelViewTransform_, flags);
    for (; i < children.size(); ++i) {
        children[i]->visit(renderer, modelViewTransform_, childFlags);
    }
    for (Node* child : children) {
        child->release();
    }
    stack.pop(MatrixKind::ModelView);
}

void Node::draw(Renderer& /*renderer*/, const Mat4& /*transform*/, uint32_t /*flags*/) {}

void Node::setGlProgram(GlProgram* program) {
    if (program == glProgram_) {
        return;
    }
    if (program != nullptr) {
        program->retain();
    }
    if (glProgram_ != nullptr) {
        glProgram_->release();
    }
    glProgram_ = program;
}

void Node::onEnter() {
    running_ = true;
    resumeSchedulerAndActions();
    std::vector<Node*> children = children_;
    for (Node* child : children) {
        child->onEnter();
    }
}

void Node::onExit() {
    std::vector<Node*> children = children_;
    for (Node* child : children) {
        child->onExit();
    }
    pauseSchedulerAndActions();
    running_ = false;
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    for (Node* child : children_) {
        child->cleanup();
    }
}

Action* Node::runAction(Action* action) {
    if (action != nullptr) {
        actionManager_->addAction(action, this, !running_);
    }
    return action;
}

void Node::stopAllActions() {
    actionManager_->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    actionManager_->removeAction(action);
}

void Node::stopActionByTag(int tag) {
    actionManager_->removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
    return actionManager_->getActionByTag(tag, this);
}

size_t Node::getNumberOfRunningActions() const {
    return actionManager_->getNumberOfRunningActionsInTarget(this);
}

Scheduler::Id Node::schedule(Scheduler::Callback callback, float interval) {
    return scheduler_->schedule(std::move(callback), this, interval, 0, !running_);
}

void Node::unschedule(Scheduler::Id id) {
    scheduler_->unschedule(id);
}

void Node::unscheduleAllCallbacks() {
    scheduler_->unscheduleAllForTarget(this);
}

void Node::pause() {
    pauseSchedulerAndActions();
}

void Node::resume() {
    resumeSchedulerAndActions();
}

void Node::pauseSchedulerAndActions() {
    scheduler_->pauseTarget(this);
    actionManager_->pauseTarget(this);
}

void Node::resumeSchedulerAndActions() {
    scheduler_->resumeTarget(this);
    actionManager_->resumeTarget(this);
}

}  // namespace engine
