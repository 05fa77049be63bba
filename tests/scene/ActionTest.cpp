// Tests of interval actions, sequences and call actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/MainLoop.h"
#include "engine/core/RefCounted.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/IntervalActions.h"
#include "engine/scene/Node.h"

namespace {

using engine::ActionManager;
using engine::Node;

// A running node (entered) whose actions step through the shared manager.
class ActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        node = Node::create();
        node->retain();
        node->onEnter();
    }
    void TearDown() override {
        node->onExit();
        node->release();
        engine::AutoreleasePool::current().clear();
    }
    // Steps the manager `frames` times by `dt` (the first step of an action starts its clock).
    static void run(int frames, float dt) {
        for (int i = 0; i < frames; ++i) {
            ActionManager::getInstance().update(dt);
        }
    }
    Node* node = nullptr;
};

// Each interval action lands exactly on its end value and is then dropped.
TEST_F(ActionTest, IntervalActionsReachTheirEnd) {
    node->setPosition(10, 10);
    node->runAction(engine::MoveTo::create(1.0f, {50, -30}));
    node->runAction(engine::ScaleTo::create(1.0f, 2.0f, 3.0f));
    node->runAction(engine::RotateBy::create(0.5f, 45.0f));
    node->runAction(engine::FadeTo::create(1.0f, 55));
    run(1, 0.0f);
    run(3, 0.25f);
    EXPECT_FLOAT_EQ(node->getPosition().x, 40.0f);  // three quarters of the way
    EXPECT_FLOAT_EQ(node->getRotation(), 45.0f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 3u);
    run(1, 0.3f);  // overshoot clamps to the end
    EXPECT_FLOAT_EQ(node->getPosition().x, 50.0f);
    EXPECT_FLOAT_EQ(node->getPosition().y, -30.0f);
    EXPECT_FLOAT_EQ(node->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(node->getScaleY(), 3.0f);
    EXPECT_EQ(node->getOpacity(), 55);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);

    node->runAction(engine::MoveBy::create(0.5f, {-10, 5}));
    run(1, 0.0f);
    run(1, 1.0f);
    EXPECT_FLOAT_EQ(node->getPosition().x, 40.0f);
    EXPECT_FLOAT_EQ(node->getPosition().y, -25.0f);
}

// A sequence runs its parts in order, each finishing before the next starts, and a
// CallFunc fires exactly once at its place even when a big step jumps past it.
TEST_F(ActionTest, SequenceRunsInOrderWithCallFunc) {
    std::vector<std::string> log;
    node->runAction(engine::Sequence::create({
        engine::CallFunc::create([&] { log.push_back("start"); }),
        engine::MoveTo::create(1.0f, {100, 0}),
        engine::CallFunc::create([&] {
            log.push_back("moved x=" + std::to_string(static_cast<int>(node->getPosition().x)));
        }),
        engine::DelayTime::create(1.0f),
        engine::CallFunc::create([&] { log.push_back("end"); }),
    }));
    run(1, 0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"start"}));
    run(1, 0.5f);
    EXPECT_FLOAT_EQ(node->getPosition().x, 50.0f);
    run(1, 0.75f);  // past the move: it finishes at 100 before the call
    EXPECT_EQ(log, (std::vector<std::string>{"start", "moved x=100"}));
    run(1, 5.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "moved x=100", "end"}));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(engine::Sequence::create({engine::DelayTime::create(1), nullptr}), nullptr);
}

// A CallFunc may remove and free its own node mid-sequence; the rest never runs.
TEST_F(ActionTest, CallFuncMayRemoveItsNode) {
    Node* parent = Node::create();
    parent->retain();
    parent->onEnter();
    Node* child = Node::create();
    parent->addChild(child);
    bool after = false;
    child->runAction(engine::Sequence::create({
        engine::CallFunc::create([child] { child->removeFromParent(); }),
        engine::CallFunc::create([&] { after = true; }),
    }));
    engine::AutoreleasePool::current().clear();  // the parent holds the only reference now
    run(2, 0.1f);
    EXPECT_FALSE(after);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    parent->onExit();
    parent->release();
}

// Scheduled callbacks and actions wait while the node is off the scene or paused.
TEST_F(ActionTest, PausedWithTheNode) {
    engine::Scheduler& scheduler = engine::MainLoop::getInstance().getScheduler();
    Node* offstage = Node::create();
    int ticks = 0;
    offstage->schedule([&](float) { ++ticks; });
    offstage->runAction(engine::MoveBy::create(1.0f, {10, 0}));
    scheduler.update(0.1f);
    run(3, 0.5f);
    EXPECT_EQ(ticks, 0);
    EXPECT_FLOAT_EQ(offstage->getPosition().x, 0.0f);

    offstage->onEnter();
    scheduler.update(0.1f);
    run(2, 0.5f);
    EXPECT_EQ(ticks, 1);
    EXPECT_FLOAT_EQ(offstage->getPosition().x, 5.0f);

    offstage->pause();
    scheduler.update(0.1f);
    run(2, 0.5f);
    EXPECT_EQ(ticks, 1);
    EXPECT_FLOAT_EQ(offstage->getPosition().x, 5.0f);

    offstage->resume();
    scheduler.update(0.1f);
    run(1, 0.5f);
    EXPECT_EQ(ticks, 2);
    EXPECT_FLOAT_EQ(offstage->getPosition().x, 10.0f);

    offstage->runAction(engine::MoveBy::create(1.0f, {10, 0}));
    offstage->stopAllActions();
    EXPECT_EQ(offstage->getNumberOfRunningActions(), 0u);
    offstage->onExit();
    engine::AutoreleasePool::current().clear();
    EXPECT_FALSE(scheduler.isTargetPaused(offstage));  // forgotten with the node
}

}  // namespace
