#pragma once

#include "engine/core/RefCounted.h"

namespace engine {

class Node;

/// Something that changes a node over time, driven by the action manager.
class Action : public RefCounted {
public:
    /// The tag of an action nobody tagged.
    static constexpr int kInvalidTag = -1;

    /// Whether the action has finished.
    virtual bool isDone() const { return true; }
    /// Binds the action to `node` and resets its progress.
    virtual void startWithTarget(Node* node);
    /// Ends the action; it no longer has a target.
    virtual void stop();
    /// Advances by `dt` seconds of frame time.
    virtual void step(float dt);
    /// Applies progress `t` in [0, 1].
    virtual void update(float t);

    /// The node being changed, or null when not running.
    Node* getTarget() const { return target; }
    /// A number to find the action by.
    void setTag(int value) { tag = value; }
    /// A number to find the action by.
    int getTag() const { return tag; }

protected:
    Node* target = nullptr;
    int tag = kInvalidTag;
};

/// An action with a duration.
class FiniteTimeAction : public Action {
public:
    /// Length in seconds.
    float getDuration() const { return duration; }
    /// Length in seconds.
    void setDuration(float seconds) { duration = seconds; }

protected:
    float duration = 0.0f;
};

/// An action spread over its duration: step() turns frame time into progress for update().
/// Subclasses override update(float t) (and usually startWithTarget) only.
class ActionInterval : public FiniteTimeAction {
public:
    /// Sets the duration; zero or negative becomes the smallest positive one. True.
    bool initWithDuration(float seconds);
    /// Whether the elapsed time reached the duration.
    bool isDone() const override { return elapsed >= duration; }
    /// Resets the elapsed time to 0; the first step() only starts the clock.
    void startWithTarget(Node* node) override;
    /// Advances the elapsed time and calls update() with the progress.
    void step(float dt) override;
    /// Seconds since the start.
    float getElapsed() const { return elapsed; }

protected:
    float elapsed = 0.0f;
    bool firstTick = true;
};

/// An action that happens at once, on its first step.
class ActionInstant : public FiniteTimeAction {
public:
    /// Always finished after its step.
    bool isDone() const override { return true; }
    /// Calls update(1).
    void step(float dt) override;
};

}  // namespace engine
