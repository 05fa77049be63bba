#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

/// The event dispatcher: named custom events delivered to listeners on the main thread.
class CustomEvents {
public:
    /// Receives the event name and the user data given to dispatch().
    using Listener = std::function<void(const std::string& name, void* userData)>;
    /// Identifies one listener; 0 is never issued.
    using Id = uint64_t;

    /// Adds a listener for `name`; listeners run in the order they were added.
    Id addListener(const std::string& name, Listener listener);
    /// Removes a listener; safe from inside a listener.
    void removeListener(Id id);
    /// Removes every listener of `name`.
    void removeListenersFor(const std::string& name);
    /// Calls every listener of `name` present when the dispatch starts; returns their count.
    size_t dispatch(const std::string& name, void* userData = nullptr);
    /// Number of listeners registered for `name`.
    size_t listenerCount(const std::string& name) const;

private:
    struct Entry {
        Id id;
        std::string name;
        Listener listener;
        bool removed;
    };

    std::vector<Entry> entries;
    Id nextId = 1;
    int dispatchDepth = 0;

    void compact();
};

}  // namespace engine
