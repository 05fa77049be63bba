// Named custom events delivered to listeners on the main thread.
#include "engine/core/CustomEvents.h"

#include <algorithm>

namespace engine {

CustomEvents::Id CustomEvents::addListener(const std::string& name, Listener listener) {
    const Id id = nextId_++;
    entries_.push_back(Entry{id, name, std::move(listener), false});
    return id;
}

void CustomEvents::removeListener(Id id) {
    for (Entry& entry : entries_) {
        if (entry.id == id) {
            entry.removed = true;
        }
    }
    compact();
}

void CustomEvents::removeListenersFor(const std::string& name) {
    for (Entry& entry : entries_) {
        if (entry.name == name) {
            entry.removed = true;
        }
    }
    compact();
}

size_t CustomEvents::dispatch(const std::string& name, void* userData) {
    ++dispatchDepth_;
    // Listeners added during the dispatch wait for the next one.
    const size_t count = entries_.size();
    size_t called = 0;
    for (size_t i = 0; i < count; ++i) {
        if (entries_[i].removed || entries_[i].name != name) {
            continue;
        }
        Listener listener = entries_[i].listener;
        listener(name, userData);
        ++called;
    }
    --dispatchDepth_;
    compact();
    return called;
}

size_t CustomEvents::listenerCount(const std::string& name) const {
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return !e.removed && e.name == name;
    }));
}

void CustomEvents::compact() {
    if (dispatchDepth_ > 0) {
        return;
    }
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const Entry& e) { return e.removed; }),
                   entries_.end());
}

}  // namespace engine
