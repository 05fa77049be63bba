#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

/// One touch as the game sees it: design units, origin at the bottom-left of the window.
struct TouchEvent {
    /// Where the touch is in its life.
    enum class Phase { Began, Moved, Ended, Cancelled };
    Phase phase = Phase::Began;
    /// The pointer's id, the same from Began to Ended or Cancelled.
    int id = 0;
    float x = 0.0f;
    float y = 0.0f;
};

/// The touch listeners. Touches posted from any thread reach every listener on the main
/// thread in the next frame's main-thread queue, in posting order.
class TouchDispatcher {
public:
    /// Receives one touch.
    using Listener = std::function<void(const TouchEvent& touch)>;
    /// Identifies one listener; 0 is never issued.
    using Id = uint64_t;

    /// The process's one dispatcher.
    static TouchDispatcher& getInstance();

    /// Adds a listener, called after those added before it.
    Id addListener(Listener listener);
    /// Removes a listener; unknown ids are ignored; safe from inside a listener.
    void removeListener(Id id);
    /// Queues `touch` for the main thread; callable from any thread.
    void post(const TouchEvent& touch);
    /// Calls every listener with `touch` now; the number called. Main thread only.
    size_t deliver(const TouchEvent& touch);

    /// The phase's name as scripts get it: "began", "moved", "ended" or "cancelled".
    static const char* phaseName(TouchEvent::Phase phase);
    /// The phase of an action code of the phone's touch events (0 down, 1 up, 2 move,
    /// 3 cancel); false for other codes.
    static bool phaseOfAction(int action, TouchEvent::Phase* phase);

private:
    struct Entry {
        Id id;
        Listener listener;
    };
    std::vector<Entry> listeners;
    Id nextId = 1;
};

}  // namespace engine
