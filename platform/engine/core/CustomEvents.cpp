// Named custom events delivered to listeners on the main thread.
#include "engine/core/CustomEvents.h"

#include <algorithm>

namespace engine {

CustomEvents::Id CustomEvents::addListener(const std::string& name, Listener listener) {
    const Id id = nextId++;
    entries.push_back(Entry{id, name, std::move(listener), false});
    return id;
}

// Only marks the entry, so a running dispatch skips it; an unknown id changes nothing.
void CustomEvents::removeListener(Id id) {
    for (Entry& entry : entries) {
        if (entry.id == id) {
            entry.removed = true;
        }
    }
    compact();
}

void CustomEvents::removeListenersFor(const std::string& name) {
    for (Entry& entry : entries) {
        if (entry.name == name) {
            entry.removed = true;
        }
    }
    compact();
}

// The count is fixed at the start: with A, B and C listening, if A removes B and adds D, then B is
// skipped, D waits and the result is 2.
size_t CustomEvents::dispatch(const std::string& name, void* userData) {
    ++dispatchDepth;
    // Listeners added during the dispatch wait for the next one.
    const size_t count = entries.size();
    size_t called = 0;
    for (size_t i = 0; i < count; ++i) {
        if (entries[i].removed || entries[i].name != name) {
            continue;
        }
        // Called through a copy, because a listener that adds another can make entries reallocate
        // and destroy the function while it is still running.
        Listener listener = entries[i].listener;
        listener(name, userData);
        ++called;
    }
    --dispatchDepth;
    compact();
    return called;
}

size_t CustomEvents::listenerCount(const std::string& name) const {
    return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [&](const Entry& e) {
        return !e.removed && e.name == name;
    }));
}

void CustomEvents::compact() {
    // Erasing now would shift the indexes that a running dispatch, possibly an outer one, still
    // walks by.
    if (dispatchDepth > 0) {
        return;
    }
    entries.erase(
        std::remove_if(entries.begin(), entries.end(), [](const Entry& e) { return e.removed; }),
        entries.end());
}

}  // namespace engine
