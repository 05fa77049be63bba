// The fall action: its clock, its start, what it does on a sprite and on any other node.
#include <gtest/gtest.h>

#include <vector>

#include "BreakFixture.h"
#include "BreakPeer.h"
#include "engine/scene/Node.h"

namespace {

using ens::CbreakSprite;
using ens::breakEffect::CfallOffAction;
using zeltest::BreakFixture;
using Peer = ens::BreakPeer;

class CfallOffActionTest : public BreakFixture {};

// create(d) is create(d, -600); initWithDuration starts the clock at 0.
TEST_F(CfallOffActionTest, DefaultsAndInitialisation) {
    CfallOffAction* plain = CfallOffAction::create(1.5f);
    CfallOffAction* given = CfallOffAction::create(1.5f, -600.0f);
    for (CfallOffAction* action : {plain, given}) {
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->getDuration(), 1.5f);
        EXPECT_EQ(Peer::acceleration(*action), -600.0f);
        EXPECT_EQ(Peer::currentTime(*action), 0.0f);
        EXPECT_EQ(Peer::previousTime(*action), 0.0f);
    }
    CfallOffAction* other = CfallOffAction::create(2.0f, -50.0f);
    EXPECT_EQ(Peer::acceleration(*other), -50.0f);
    EXPECT_TRUE(other->initWithDuration(3.0f));
    EXPECT_EQ(Peer::acceleration(*other), -600.0f);
    EXPECT_EQ(other->getDuration(), 3.0f);
}

// Starting marks the sprite as falling; each update turns progress into time and hands the
// sprite the time and the step since the last update.
TEST_F(CfallOffActionTest, UpdateDrivesTheSpriteByTime) {
    CbreakSprite* s = CbreakSprite::create();
    s->initWithTexture(gradient(40, 40));
    s->doCrack();
    const float y0 = Peer::pieces(*s)[0].pos[0].y;
    CfallOffAction* action = CfallOffAction::create(2.0f, -100.0f);
    action->startWithTarget(s);
    EXPECT_EQ(s->getState(), 2);
    action->update(0.25f);  // time 0.5, dt 0.5: speed -50, moved -25
    EXPECT_EQ(Peer::currentTime(*action), 0.5f);
    EXPECT_EQ(Peer::previousTime(*action), 0.0f);
    EXPECT_FLOAT_EQ(Peer::pieces(*s)[0].fallSpeed, -50.0f);
    EXPECT_FLOAT_EQ(Peer::pieces(*s)[0].pos[0].y, y0 - 25.0f);
    action->update(0.5f);  // time 1, dt 0.5: speed -100, moved -50 more
    EXPECT_EQ(Peer::previousTime(*action), 0.5f);
    EXPECT_EQ(Peer::currentTime(*action), 1.0f);
    EXPECT_FLOAT_EQ(Peer::pieces(*s)[0].pos[0].y, y0 - 75.0f);
}

// Run through the action manager, the action finishes after its duration; on a node that
// is not a shatter sprite it changes nothing.
TEST_F(CfallOffActionTest, RunsToTheEndOnAnyNode) {
    engine::Node* node = engine::Node::create();
    node->setPosition(10, 20);
    scene->addChild(node);
    CfallOffAction* action = CfallOffAction::create(0.2f);
    node->runAction(action);
    frames(10);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(node->getPosition().x, 10.0f);
    EXPECT_EQ(node->getPosition().y, 20.0f);

    CbreakSprite* s = addBreakSprite(gradient(40, 40), 64, 64);
    s->doCrack();
    s->runAction(CfallOffAction::create(0.2f));
    frames(10);
    EXPECT_EQ(s->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(s->getState(), 2);
    EXPECT_LT(Peer::pieces(*s)[0].fallSpeed, 0.0f);
}

// A finished action run again falls as it did the first time, from a fresh clock.
TEST_F(CfallOffActionTest, RunningAgainStartsTheClockAgain) {
    CbreakSprite* s = addBreakSprite(gradient(40, 40), 64, 64);
    CfallOffAction* action = CfallOffAction::create(0.2f);
    action->retain();
    std::vector<float> speeds;
    for (int run = 0; run < 2; ++run) {
        s->doCrack();
        s->runAction(action);
        frames(3);  // the first step only starts the clock; then two steps of 1/30 s
        speeds.push_back(Peer::pieces(*s)[0].fallSpeed);
        frames(10);
        ASSERT_EQ(s->getNumberOfRunningActions(), 0u);
    }
    action->release();
    EXPECT_FLOAT_EQ(speeds[0], -600.0f * 2.0f * kDelta);
    EXPECT_EQ(speeds[1], speeds[0]);
}

}  // namespace
