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
    action->end_ = position;
    return autoreleased(action, duration);
}

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
}

void MoveTo::update(float t) {
    if (target_ != nullptr) {
        target_->setPosition(start_ + (end_ - start_) * t);
    }
}

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    auto* action = new MoveBy();
    action->delta_ = delta;
    return autoreleased(action, duration);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
}

void MoveBy::update(float t) {
    if (target_ != nullptr) {
        target_->setPosition(start_ + delta_ * t);
    }
}

ScaleTo* ScaleTo::create(float duration, float scale) {
    return create(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float sx, float sy) {
    auto* action = new ScaleTo();
    action->endX_ = sx;
    action->endY_ = sy;
    return autoreleased(action, duration);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
}

void ScaleTo::update(float t) {
    if (target_ != nullptr) {
        target_->setScaleX(startX_ + (endX_ - startX_) * t);
        target_->setScaleY(startY_ + (endY_ - startY_) * t);
    }
}

RotateBy* RotateBy::create(float duration, float deltaDegrees) {
    auto* action = new RotateBy();
    action->delta_ = deltaDegrees;
    return autoreleased(action, duration);
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getRotation();
}

void RotateBy::update(float t) {
    if (target_ != nullptr) {
        target_->setRotation(start_ + delta_ * t);
    }
}

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* action = new FadeTo();
    action->end_ = opacity;
    return autoreleased(action, duration);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getOpacity();
}

void FadeTo::update(float t) {
    if (target_ != nullptr) {
        const float value = std::round(start_ + (end_ - start_) * t);
        target_->setOpacity(static_cast<uint8_t>(std::fmin(255.0f, std::fmax(0.0f, value))));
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
    for (FiniteTimeAction* action : actions) {
        if (action == nullptr) {
            log("Sequence: null action refused");
            return nullptr;
        }
    }
    auto* sequence = new Sequence();
    for (FiniteTimeAction* action : actions) {
        action->retain();
        sequence->actions_.push_back(action);
        sequence->starts_.push_back(total);
        total += action->getDuration();
    }
    return autoreleased(sequence, total);
}

Sequence::~Sequence() {
    for (FiniteTimeAction* action : actions_) {
        action->release();
    }
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    current_ = 0;
    currentStarted_ = false;
}

void Sequence::stop() {
    if (currentStarted_ && current_ < actions_.size()) {
        actions_[current_]->stop();
    }
    currentStarted_ = false;
    ActionInterval::stop();
}

void Sequence::update(float t) {
    const float time = t * duration_;
    // Children finish in order; each one passed over gets its final update(1).
    while (current_ < actions_.size() && target_ != nullptr) {
        FiniteTimeAction* action = actions_[current_];
        const float start = starts_[current_];
        if (time < start && t < 1.0f) {
            break;
        }
        if (!currentStarted_) {
            action->startWithTarget(target_);
            currentStarted_ = true;
        }
        const float length = action->getDuration();
        if (t >= 1.0f || time >= start + length) {
            action->update(1.0f);
            action->stop();
            currentStarted_ = false;
            ++current_;
            continue;
        }
        action->update(length > 0.0f ? (time - start) / length : 1.0f);
        break;
    }
}

CallFunc* CallFunc::create(std::function<void()> function) {
    auto* action = new CallFunc();
    action->function_ = std::move(function);
    action->autorelease();
    return action;
}

void CallFunc::startWithTarget(Node* target) {
    ActionInstant::startWithTarget(target);
    called_ = false;
}

void CallFunc::update(float /*t*/) {
    if (!called_) {
        called_ = true;
        if (function_) {
            function_();
        }
    }
}

}  // namespace engine
