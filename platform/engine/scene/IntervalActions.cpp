// Actions that take a duration: moves, scaling, rotation, fades, delays and sequences.
#include "engine/scene/IntervalActions.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/scene/Node.h"

namespace engine {

namespace {

template <typename T>
T* autoreleased(T* action, float duration) {
    action->initWithDuration(duration);
    action->autorelease();
    return action;
}

}  // namespace

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    auto* action = new MoveTo();
    action->end = position;
    return autoreleased(action, duration);
}

// Reads the start when the action begins, not in create(), so a MoveTo later in a Sequence sets
// off from where the previous child left the node.
void MoveTo::startWithTarget(Node* node) {
    ActionInterval::startWithTarget(node);
    start = node->getPosition();
}

// Works from the stored start each time, so rounding errors do not pile up: from (10, 0) to (30,
// 0), t = 0.25 gives (15, 0). After stop() the target is null and nothing moves.
void MoveTo::update(float t) {
    if (target != nullptr) {
        target->setPosition(start + (end - start) * t);
    }
}

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    auto* action = new MoveBy();
    action->delta = delta;
    return autoreleased(action, duration);
}

void MoveBy::startWithTarget(Node* node) {
    ActionInterval::startWithTarget(node);
    start = node->getPosition();
}

// Does not add to the current position, so a position set elsewhere during the move is overwritten
// by the next step.
void MoveBy::update(float t) {
    if (target != nullptr) {
        target->setPosition(start + delta * t);
    }
}

ScaleTo* ScaleTo::create(float duration, float scale) {
    return create(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float sx, float sy) {
    auto* action = new ScaleTo();
    action->endX = sx;
    action->endY = sy;
    return autoreleased(action, duration);
}

void ScaleTo::startWithTarget(Node* node) {
    ActionInterval::startWithTarget(node);
    startX = node->getScaleX();
    startY = node->getScaleY();
}

void ScaleTo::update(float t) {
    if (target != nullptr) {
        target->setScaleX(startX + (endX - startX) * t);
        target->setScaleY(startY + (endY - startY) * t);
    }
}

RotateBy* RotateBy::create(float duration, float deltaDegrees) {
    auto* action = new RotateBy();
    action->delta = deltaDegrees;
    return autoreleased(action, duration);
}

void RotateBy::startWithTarget(Node* node) {
    ActionInterval::startWithTarget(node);
    start = node->getRotation();
}

// The sum is not wrapped here: 350 degrees turned by 20 ends at 370.
void RotateBy::update(float t) {
    if (target != nullptr) {
        target->setRotation(start + delta * t);
    }
}

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* action = new FadeTo();
    action->end = opacity;
    return autoreleased(action, duration);
}

void FadeTo::startWithTarget(Node* node) {
    ActionInterval::startWithTarget(node);
    start = node->getOpacity();
}

void FadeTo::update(float t) {
    if (target != nullptr) {
        // Rounded because the cast truncates: from 255 to 0, t = 0.5 gives 127.5, stored as 128.
        // The clamp matters because converting a float outside the range of uint8_t is undefined.
        const float value = std::round(start + (end - start) * t);
        target->setOpacity(static_cast<uint8_t>(std::fmin(255.0f, std::fmax(0.0f, value))));
    }
}

DelayTime* DelayTime::create(float duration) {
    return autoreleased(new DelayTime(), duration);
}

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    float total = 0.0f;
    // The whole list is checked before anything is retained, so a refusal leaves no references
    // behind.
    for (FiniteTimeAction* action : actions) {
        if (action == nullptr) {
            log("Sequence: null action refused");
            return nullptr;
        }
    }
    auto* sequence = new Sequence();
    for (FiniteTimeAction* action : actions) {
        action->retain();
        sequence->actions.push_back(action);
        // Start times are running sums fixed here: durations 1, 0 and 2 give starts 0, 1 and 1 and
        // a total of 3. A later setDuration() on a child does not shift them.
        sequence->starts.push_back(total);
        total += action->getDuration();
    }
    return autoreleased(sequence, total);
}

Sequence::~Sequence() {
    for (FiniteTimeAction* action : actions) {
        action->release();
    }
}

void Sequence::startWithTarget(Node* node) {
    ActionInterval::startWithTarget(node);
    current = 0;
    currentStarted = false;
}

void Sequence::stop() {
    // Only the current child can be started: earlier ones were stopped as they were passed, and
    // later ones have not begun.
    if (currentStarted && current < actions.size()) {
        actions[current]->stop();
    }
    currentStarted = false;
    ActionInterval::stop();
}

// Drives the children through update(), not step(), so their own elapsed time plays no part. With
// durations 1 and 2, t = 0.5 is time 1.5: the first child gets update(1) and stop(), the second
// starts and gets (1.5 - 1) / 2 = 0.25. The target test ends the loop when a child's work stops
// the sequence.
void Sequence::update(float t) {
    const float time = t * duration;
    // Children finish in order; each one passed over gets its final update(1).
    while (current < actions.size() && target != nullptr) {
        FiniteTimeAction* action = actions[current];
        const float start = starts[current];
        if (time < start && t < 1.0f) {
            break;
        }
        if (!currentStarted) {
            action->startWithTarget(target);
            currentStarted = true;
        }
        const float length = action->getDuration();
        // At t = 1 the remaining children are finished whatever the sums say, since float rounding
        // could leave time just short of the last end.
        if (t >= 1.0f || time >= start + length) {
            action->update(1.0f);
            action->stop();
            currentStarted = false;
            ++current;
            continue;
        }
        action->update(length > 0.0f ? (time - start) / length : 1.0f);
        break;
    }
}

// The duration stays 0, so in a Sequence the call takes up no time.
CallFunc* CallFunc::create(std::function<void()> function) {
    auto* action = new CallFunc();
    action->function = std::move(function);
    action->autorelease();
    return action;
}

void CallFunc::startWithTarget(Node* node) {
    ActionInstant::startWithTarget(node);
    called = false;
}

void CallFunc::update(float /*t*/) {
    if (!called) {
        // Set before the call, so an update() triggered from within the function cannot call it
        // again; startWithTarget() arms it anew.
        called = true;
        if (function) {
            function();
        }
    }
}

}  // namespace engine
