// Steps every node's running actions once a frame.
#include "engine/scene/ActionManager.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/scene/Action.h"
#include "engine/scene/Node.h"

namespace engine {

ActionManager& ActionManager::getInstance() {
    // Never destroyed: nodes released by other static destructors still reach it.
    static ActionManager* instance = new ActionManager();
    return *instance;
}

ActionManager::~ActionManager() {
    removeAllActions();
}

// Null when the target has no element. The pointer holds only until elements grows or compact()
// runs, as both may move the entry.
ActionManager::Element* ActionManager::find(const Node* target) {
    for (Element& element : elements) {
        if (element.target == target) {
            return &element;
        }
    }
    return nullptr;
}

const ActionManager::Element* ActionManager::find(const Node* target) const {
    for (const Element& element : elements) {
        if (element.target == target) {
            return &element;
        }
    }
    return nullptr;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (action == nullptr || target == nullptr) {
        return;
    }
    // An action holds one target and one progress, so it cannot run twice at once. stop() clears
    // the target, after which it can be added again.
    if (action->getTarget() != nullptr) {
        log("ActionManager: action already running; refused");
        return;
    }
    Element* element = find(target);
    if (element == nullptr) {
        elements.push_back(Element{target, {}});
        element = &elements.back();
    }
    action->retain();
    element->actions.push_back(action);
    // Passing false does not resume a target that is already paused.
    if (paused) {
        pausedTargets.insert(target);
    }
    // Comes last because starting may add more actions and move the elements; the element pointer
    // is not used after this.
    action->startWithTarget(target);
}

// Empties the slot instead of erasing it, so the loops in update() keep their indexes; compact()
// closes the gap later. The slot is cleared before stop(), so a nested removal finds nothing left
// to drop there.
void ActionManager::drop(Element& element, size_t index) {
    Action* action = element.actions[index];
    if (action == nullptr) {
        return;
    }
    element.actions[index] = nullptr;
    action->stop();
    action->release();
}

void ActionManager::removeAllActionsFromTarget(const Node* target) {
    // Look the element up again after each stop(): it may add elements and move them.
    for (size_t i = 0;; ++i) {
        Element* element = find(target);
        if (element == nullptr || i >= element->actions.size()) {
            break;
        }
        drop(*element, i);
    }
    compact();
}

void ActionManager::removeAction(Action* action) {
    if (action == nullptr) {
        return;
    }
    for (Element& element : elements) {
        for (size_t i = 0; i < element.actions.size(); ++i) {
            if (element.actions[i] == action) {
                drop(element, i);
                // compact() may erase from the vectors being walked, so the search has to end
                // here.
                compact();
                return;
            }
        }
    }
}

void ActionManager::removeActionByTag(int tag, const Node* target) {
    Element* element = find(target);
    if (element == nullptr) {
        return;
    }
    // Untagged actions carry kInvalidTag, so passing -1 removes the first untagged one.
    for (size_t i = 0; i < element->actions.size(); ++i) {
        if (element->actions[i] != nullptr && element->actions[i]->getTag() == tag) {
            drop(*element, i);
            compact();
            return;
        }
    }
}

void ActionManager::removeAllActions() {
    for (size_t e = 0; e < elements.size(); ++e) {
        for (size_t i = 0; i < elements[e].actions.size(); ++i) {
            drop(elements[e], i);
        }
    }
    compact();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    const Element* element = find(target);
    if (element != nullptr) {
        for (Action* action : element->actions) {
            if (action != nullptr && action->getTag() == tag) {
                return action;
            }
        }
    }
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    const Element* element = find(target);
    if (element == nullptr) {
        return 0;
    }
    // Slots emptied during update() stay in the vector until compact(), so its size could count
    // too many.
    return static_cast<size_t>(
        std::count_if(element->actions.begin(), element->actions.end(),
                      [](const Action* action) { return action != nullptr; }));
}

// Erases null slots, then elements left without actions. Pauses are kept apart in pausedTargets,
// so a target stays paused even when its element goes.
void ActionManager::compact() {
    if (updating) {
        return;  // update() compacts when it is done
    }
    for (Element& element : elements) {
        element.actions.erase(std::remove(element.actions.begin(), element.actions.end(), nullptr),
                              element.actions.end());
    }
    elements.erase(std::remove_if(elements.begin(), elements.end(),
                                  [](const Element& e) { return e.actions.empty(); }),
                   elements.end());
}

void ActionManager::update(float dt) {
    // A nested call, made from an action's step, must neither clear the flag nor compact, as the
    // outer loops still rely on their indexes.
    const bool outer = !updating;
    updating = true;
    // Index loops: actions may add or remove actions (and elements) while they step.
    for (size_t e = 0; e < elements.size(); ++e) {
        Node* target = elements[e].target;
        if (isTargetPaused(target)) {
            continue;
        }
        // Keep the node alive while its actions run, even if one of them removes it.
        target->retain();
        // The size is read again each round, so an action that a step adds to this target is
        // stepped in the same pass; for an interval action that only starts the clock.
        for (size_t i = 0; i < elements[e].actions.size(); ++i) {
            Action* action = elements[e].actions[i];
            // Tested for each action, so one that pauses its target holds back the rest in this
            // frame.
            if (action == nullptr || isTargetPaused(target)) {
                continue;
            }
            // step() may remove this very action and release the manager's reference; this one
            // keeps it valid for isDone().
            action->retain();
            action->step(dt);
            // If the step removed the action, its slot no longer holds it and there is nothing to
            // drop. elements is indexed afresh because an added element can move the storage.
            if (action->isDone() && elements[e].actions[i] == action) {
                drop(elements[e], i);
            }
            action->release();
        }
        target->release();
    }
    if (outer) {
        updating = false;
        compact();
    }
}

}  // namespace engine
