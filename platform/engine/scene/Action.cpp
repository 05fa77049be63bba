// The base of actions that change a node over time.
#include "engine/scene/Action.h"

#include <algorithm>
#include <cfloat>

namespace engine {

void Action::startWithTarget(Node* node) {
    target = node;
}

void Action::stop() {
    target = nullptr;
}

void Action::step(float /*dt*/) {}

void Action::update(float /*t*/) {}

bool ActionInterval::initWithDuration(float seconds) {
    // A zero duration would divide by zero when turning time into progress.
    duration = seconds > FLT_EPSILON ? seconds : FLT_EPSILON;
    elapsed = 0.0f;
    firstTick = true;
    return true;
}

void ActionInterval::startWithTarget(Node* node) {
    FiniteTimeAction::startWithTarget(node);
    elapsed = 0.0f;
    firstTick = true;
}

void ActionInterval::step(float dt) {
    if (firstTick) {
        firstTick = false;
        elapsed = 0.0f;
    } else {
        elapsed += dt;
    }
    const float seconds = std::max(duration, FLT_EPSILON);
    update(std::max(0.0f, std::min(1.0f, elapsed / seconds)));
}

void ActionInstant::step(float /*dt*/) {
    update(1.0f);
}

}  // namespace engine
