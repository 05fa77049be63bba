// Tests of node transforms, child order and ownership.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/RefCounted.h"
#include "engine/gl/Renderer.h"
#include "engine/scene/Node.h"
#include "engine/scene/Widget.h"

namespace {

using engine::Mat4;
using engine::Node;
using engine::Vec2;

// Records the flags and transform each draw() receives.
class ProbeNode : public Node {
public:
    void draw(engine::Renderer&, const Mat4& transform, uint32_t flags) override {
        receivedFlags.push_back(flags);
        lastTransform = transform;
        order->push_back(getTag());
    }
    std::vector<uint32_t> receivedFlags;
    Mat4 lastTransform;
    std::vector<int>* order = &ownOrder;

private:
    std::vector<int> ownOrder;
};

// The tolerance is absolute, because rotation leaves small float errors that an exact comparison
// would reject.
void near(Vec2 got, Vec2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
}

// Position, anchor, scale and rotation combine as translate * rotate * scale * -anchor.
TEST(NodeTest, TransformMath) {
    struct Case {
        const char* what;
        Vec2 position, anchor;
        float sx, sy, rotation;
        Vec2 local, world;
    };
    // Worked case "all, top-right": local (10,10) less the anchor offset (5,5) is (5,5), scaled by
    // 2 gives (10,10), a clockwise quarter turn gives (10,-10), and adding the position (100,50)
    // lands on (110,40).
    const Case cases[] = {
        {"position only", {10, 20}, {0, 0}, 1, 1, 0, {1, 2}, {11, 22}},
        {"anchor at centre", {10, 20}, {0.5f, 0.5f}, 1, 1, 0, {0, 0}, {5, 15}},
        {"scale about anchor", {0, 0}, {0.5f, 0.5f}, 2, 3, 0, {10, 10}, {10, 15}},
        {"rotation clockwise", {0, 0}, {0, 0}, 1, 1, 90, {1, 0}, {0, -1}},
        {"all, centre", {100, 50}, {0.5f, 0.5f}, 2, 2, 90, {5, 5}, {100, 50}},
        {"all, top-right", {100, 50}, {0.5f, 0.5f}, 2, 2, 90, {10, 10}, {110, 40}},
        {"all, corner", {100, 50}, {0.5f, 0.5f}, 2, 2, 90, {0, 0}, {90, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* node = Node::create();
        node->setContentSize({10, 10});
        node->setPosition(c.position);
        node->setAnchorPoint(c.anchor);
        node->setScaleX(c.sx);
        node->setScaleY(c.sy);
        node->setRotation(c.rotation);
        near(node->convertToWorldSpace(c.local), c.world);
    }
    engine::AutoreleasePool::current().clear();
}

// Setters mark the transform dirty; computing it clears the mark; parents compose.
TEST(NodeTest, DirtyFlagAndParentChain) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    EXPECT_TRUE(child->isTransformDirty());
    // Called only for its side effect: computing the matrix clears the mark.
    child->getNodeToParentTransform();
    EXPECT_FALSE(child->isTransformDirty());
    child->setPosition(5, 5);
    EXPECT_TRUE(child->isTransformDirty());
    child->setPosition(5, 5);  // same value
    parent->setPosition(100, 0);
    parent->setScale(2);
    // The child's offset applies first, then the parent's scale and position: (1+5, 0+5) = (6,5),
    // doubled to (12,10), moved to (112,10). The conversion also recomputes the child's matrix,
    // which is why its mark is clear again below.
    near(child->convertToWorldSpace({1, 0}), {112, 10});
    EXPECT_FALSE(child->isTransformDirty());
    engine::AutoreleasePool::current().clear();
}

// draw() sees the transform-dirty flag once after a change, and for children of a moved
// parent; a hidden node is skipped with its subtree and catches up when shown.
TEST(NodeTest, VisitPassesTransformDirtyOnce) {
    engine::Renderer renderer;
    Node* root = Node::create();
    auto* parent = engine::createAutoreleased<ProbeNode>();
    auto* child = engine::createAutoreleased<ProbeNode>();
    root->addChild(parent);
    parent->addChild(child);
    root->visit(renderer, Mat4::identity(), 0);
    root->visit(renderer, Mat4::identity(), 0);
    parent->setPosition(3, 4);
    root->visit(renderer, Mat4::identity(), 0);
    ASSERT_EQ(child->receivedFlags.size(), 3u);
    EXPECT_NE(child->receivedFlags[0] & Node::kFlagsTransformDirty, 0u);
    EXPECT_EQ(child->receivedFlags[1] & Node::kFlagsTransformDirty, 0u);
    EXPECT_NE(child->receivedFlags[2] & Node::kFlagsTransformDirty, 0u);
    near(child->lastTransform.transformPoint({0, 0}), {3, 4});

    child->setVisible(false);
    parent->setPosition(10, 10);
    root->visit(renderer, Mat4::identity(), 0);
    EXPECT_EQ(child->receivedFlags.size(), 3u);
    child->setVisible(true);
    root->visit(renderer, Mat4::identity(), 0);
    ASSERT_EQ(child->receivedFlags.size(), 4u);
    EXPECT_NE(child->receivedFlags[3] & Node::kFlagsTransformDirty, 0u);
    near(child->lastTransform.transformPoint({0, 0}), {10, 10});
    engine::AutoreleasePool::current().clear();
}

// Children draw by local Z, ties in order of arrival; negative Z draws before the parent.
TEST(NodeTest, ChildrenOrderByLocalZThenArrival) {
    engine::Renderer renderer;
    std::vector<int> order;
    auto make = [&](int tag) {
        auto* node = engine::createAutoreleased<ProbeNode>();
        node->setTag(tag);
        node->order = &order;
        return node;
    };
    ProbeNode* parent = make(0);
    parent->addChild(make(1), 2);
    parent->addChild(make(2), -1);
    parent->addChild(make(3), 2);
    ProbeNode* four = make(4);
    parent->addChild(four, 0);
    parent->visit(renderer, Mat4::identity(), 0);
    EXPECT_EQ(order, (std::vector<int>{2, 0, 4, 1, 3}));
    order.clear();
    four->setLocalZOrder(2);  // now the latest arrival at Z 2
    parent->visit(renderer, Mat4::identity(), 0);
    EXPECT_EQ(order, (std::vector<int>{2, 0, 1, 3, 4}));
    EXPECT_EQ(parent->getChildByTag(3)->getLocalZOrder(), 2);
    EXPECT_EQ(parent->getChildByTag(99), nullptr);
    engine::AutoreleasePool::current().clear();
}

// A parent retains its children; removal releases them and clears the parent link.
TEST(NodeTest, ParentRetainsChildren) {
    Node* parent = Node::create();
    parent->retain();
    Node* child = Node::create();
    child->retain();
    parent->addChild(child);
    parent->addChild(child);   // already has a parent: refused
    parent->addChild(parent);  // itself: refused
    EXPECT_EQ(parent->getChildrenCount(), 1u);
    // Drops the pool's references, leaving the child with exactly two: the test's and the
    // parent's.
    engine::AutoreleasePool::current().clear();
    EXPECT_EQ(child->getReferenceCount(), 2u);
    // The test's own reference keeps the child alive here, so it can still be inspected after the
    // parent lets go.
    child->removeFromParent();
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(child->getReferenceCount(), 1u);
    child->release();
    parent->release();
}

// The widget's world box follows its own and its parents' transforms.
TEST(NodeTest, WidgetWorldBoundingBox) {
    Node* parent = Node::create();
    parent->setPosition(100, 50);
    parent->setScale(2);
    engine::Widget* widget = engine::Widget::create();
    widget->setContentSize({30, 10});
    widget->setAnchorPoint({0.5f, 0.5f});
    widget->setPosition(10, 0);
    parent->addChild(widget);
    // Centred on (10,0), the 30x10 widget spans x -5..25 and y -5..5 in the parent. Doubled and
    // moved by (100,50), that becomes x 90..150 and y 40..60.
    const engine::Rect box = widget->getWorldBoundingBox();
    EXPECT_FLOAT_EQ(box.x, 90);
    EXPECT_FLOAT_EQ(box.y, 40);
    EXPECT_FLOAT_EQ(box.width, 60);
    EXPECT_FLOAT_EQ(box.height, 20);
    near(widget->getWorldTopRight(), {150, 60});
    widget->setRotation(90);
    // A quarter turn swaps the sides of the box, so 60x20 becomes 20x60.
    const engine::Rect turned = widget->getWorldBoundingBox();
    EXPECT_NEAR(turned.width, 20, 1e-4f);
    EXPECT_NEAR(turned.height, 60, 1e-4f);
    engine::Widget* copy = widget->clone();
    EXPECT_EQ(copy->getContentSize().width, 30);
    EXPECT_EQ(copy->getRotation(), 90);
    engine::AutoreleasePool::current().clear();
}

}  // namespace
