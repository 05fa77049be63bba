// The touch listeners and the hand-off of touches to the main thread.
#include "engine/core/Touch.h"

#include <algorithm>

#include "engine/core/MainLoop.h"

namespace engine {

// Keeps callbacks in the order they were added and feeds touches to them. A touch enters through
// post, which copies it into a closure for the main-thread queue; that closure later calls deliver
// on the single instance. The listener list has no lock, so adding, removing and delivering belong
// on the main thread, while post leaves the list alone.
TouchDispatcher& TouchDispatcher::getInstance() {
    static TouchDispatcher instance;
    return instance;
}

TouchDispatcher::Id TouchDispatcher::addListener(Listener listener) {
    const Id id = nextId++;
    listeners.push_back(Entry{id, std::move(listener)});
    return id;
}

void TouchDispatcher::removeListener(Id id) {
    // A delivery under way works on a copy and skips ids no longer here.
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                   [id](const Entry& e) { return e.id == id; }),
                    listeners.end());
}

void TouchDispatcher::post(const TouchEvent& touch) {
    MainLoop::getInstance().getScheduler().performFunctionInMainThread(
        [touch] { getInstance().deliver(touch); });
}

size_t TouchDispatcher::deliver(const TouchEvent& touch) {
    // A copy: listeners may add or remove listeners while they run.
    const std::vector<Entry> current = listeners;
    size_t called = 0;
    for (const Entry& entry : current) {
        // With listeners 1, 2 and 3, if 1 removes 2 and adds 4, then 2 is skipped here, 3 still
        // runs, and 4 waits for the next touch.
        const bool live = std::any_of(listeners.begin(), listeners.end(),
                                      [&](const Entry& e) { return e.id == entry.id; });
        // Calling an empty std::function would throw, so such an entry is passed over and not
        // counted.
        if (live && entry.listener) {
            entry.listener(touch);
            ++called;
        }
    }
    return called;
}

const char* TouchDispatcher::phaseName(TouchEvent::Phase phase) {
    switch (phase) {
        case TouchEvent::Phase::Began:
            return "began";
        case TouchEvent::Phase::Moved:
            return "moved";
        case TouchEvent::Phase::Ended:
            return "ended";
        case TouchEvent::Phase::Cancelled:
            return "cancelled";
    }
    return "cancelled";
}

bool TouchDispatcher::phaseOfAction(int action, TouchEvent::Phase* phase) {
    // Indexed by action code, whose order differs from the enum's: code 1 is Ended, while the
    // enumerator with value 1 is Moved, so a cast would not do.
    static const TouchEvent::Phase kByAction[] = {
        TouchEvent::Phase::Began, TouchEvent::Phase::Ended, TouchEvent::Phase::Moved,
        TouchEvent::Phase::Cancelled};
    if (action < 0 || action > 3) {
        return false;
    }
    *phase = kByAction[action];
    return true;
}

}  // namespace engine
