// The base of actions that change a node over time.
#include "engine/scene/Action.h"

#include <algorithm>
#include <cfloat>

namespace engine {

void Action::startWithTarget(Node* target) {
    target_ = target;
}

void Action::stop() {
    target_ = nullptr;
}

void Action::step(float /*dt*/) {}

void Action::update(float /*t*/) {}

bool ActionInterval::initWithDuration(float seconds) {
    // A zero duration would divide by zero when turning time into progress.
    duration_ = seconds > FLT_EPSILON ? seconds : FLT_EPSILON;
    elapsed_ = 0.0f;
    firstTick_ = true;
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    elapsed_ = 0.0f;
    firstTick_ = true;
}

void ActionInterval::step(float dt) {
    if (firstTick_) {
        firstTick_ = false;
        elapsed_ = 0.0f;
    } else {
        elapsed_ += dt;
    }
    const float duration = std::max(duration_, FLT_EPSILON);
    update(std::max(0.0f, std::min(1.0f, elapsed_ / duration)));
}

void ActionInstant::step(float /*dt*/) {
    update(1.0f);
}

}  // namespace engine
