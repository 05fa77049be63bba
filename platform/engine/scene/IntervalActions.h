#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "engine/gl/Types.h"
#include "engine/scene/Action.h"

namespace engine {

/// Moves the target to a position.
class MoveTo : public ActionInterval {
public:
    /// A new autoreleased action.
    static MoveTo* create(float duration, const Vec2& position);
    void startWithTarget(Node* node) override;
    void update(float t) override;

protected:
    Vec2 start;
    Vec2 end;
};

/// Moves the target by an offset.
class MoveBy : public ActionInterval {
public:
    /// A new autoreleased action.
    static MoveBy* create(float duration, const Vec2& delta);
    void startWithTarget(Node* node) override;
    void update(float t) override;

protected:
    Vec2 start;
    Vec2 delta;
};

/// Scales the target to the given factors.
class ScaleTo : public ActionInterval {
public:
    /// A new autoreleased action scaling both ways to `scale`.
    static ScaleTo* create(float duration, float scale);
    /// A new autoreleased action scaling to (sx, sy).
    static ScaleTo* create(float duration, float sx, float sy);
    void startWithTarget(Node* node) override;
    void update(float t) override;

protected:
    float startX = 1.0f;
    float startY = 1.0f;
    float endX = 1.0f;
    float endY = 1.0f;
};

/// Rotates the target by an angle in degrees (clockwise).
class RotateBy : public ActionInterval {
public:
    /// A new autoreleased action.
    static RotateBy* create(float duration, float deltaDegrees);
    void startWithTarget(Node* node) override;
    void update(float t) override;

protected:
    float start = 0.0f;
    float delta = 0.0f;
};

/// Fades the target's opacity to a value.
class FadeTo : public ActionInterval {
public:
    /// A new autoreleased action.
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* node) override;
    void update(float t) override;

protected:
    float start = 255.0f;
    float end = 255.0f;
};

/// Waits.
class DelayTime : public ActionInterval {
public:
    /// A new autoreleased action.
    static DelayTime* create(float duration);
};

/// Runs actions one after the other; its duration is the sum of theirs.
class Sequence : public ActionInterval {
public:
    /// A new autoreleased sequence (the actions are retained); null when an action is null.
    static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
    /// A new autoreleased sequence; null when an action is null.
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    ~Sequence() override;
    void startWithTarget(Node* node) override;
    void stop() override;
    void update(float t) override;

private:
    std::vector<FiniteTimeAction*> actions;
    std::vector<float> starts;
    size_t current = 0;
    bool currentStarted = false;
};

/// Calls a function once.
class CallFunc : public ActionInstant {
public:
    /// A new autoreleased action.
    static CallFunc* create(std::function<void()> function);
    void startWithTarget(Node* node) override;
    void update(float t) override;

private:
    std::function<void()> function;
    bool called = false;
};

}  // namespace engine
