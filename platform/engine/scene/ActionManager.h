#pragma once

#include <cstddef>
#include <set>
#include <vector>

namespace engine {

class Action;
class Node;

/// Steps the running actions of every node once per frame, in the order they were added.
class ActionManager {
public:
    /// The manager the frame loop drives (never destroyed).
    static ActionManager& getInstance();

    ActionManager() = default;
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;
    ~ActionManager();

    /// Starts `action` on `target` (retaining it); `paused` pauses the target as a whole.
    /// An action already running somewhere is refused (logged).
    void addAction(Action* action, Node* target, bool paused);
    /// Stops and drops every action of `target`.
    void removeAllActionsFromTarget(const Node* target);
    /// Stops and drops one action.
    void removeAction(Action* action);
    /// Stops and drops the first action of `target` with `tag`.
    void removeActionByTag(int tag, const Node* target);
    /// Stops and drops every action.
    void removeAllActions();
    /// The first action of `target` with `tag`, or null.
    Action* getActionByTag(int tag, const Node* target) const;
    /// Actions of `target` not yet finished.
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;

    /// Suspends the actions of `target` (also ones added later).
    void pauseTarget(const Node* target) { pausedTargets.insert(target); }
    /// Lets the actions of `target` run again.
    void resumeTarget(const Node* target) { pausedTargets.erase(target); }
    /// Whether `target` is paused.
    bool isTargetPaused(const Node* target) const { return pausedTargets.count(target) != 0; }

    /// Steps every action of every unpaused target by `dt`; finished actions are dropped.
    void update(float dt);

private:
    struct Element {
        Node* target;
        std::vector<Action*> actions;  // null once removed during update()
    };

    std::vector<Element> elements;
    std::set<const Node*> pausedTargets;
    bool updating = false;

    Element* find(const Node* target);
    const Element* find(const Node* target) const;
    void drop(Element& element, size_t index);
    void compact();
};

}  // namespace engine
