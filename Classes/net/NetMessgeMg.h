#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace zelframe {

/// First-in first-out queue of network events for the main thread. Any thread posts; the main
/// thread runs them, each outside the lock so that it may post, clear or re-enter the engine.
///
/// The slots form a ring that only grows when full, so steady traffic allocates nothing.
class CNetMessgeMg {
public:
    /// An empty queue with room for a few events.
    CNetMessgeMg();
    /// Discards every queued event.
    virtual ~CNetMessgeMg();
    CNetMessgeMg(const CNetMessgeMg&) = delete;
    CNetMessgeMg& operator=(const CNetMessgeMg&) = delete;

    /// Appends `fn`; callable from any thread. An empty function is ignored.
    void PushMsgFun(std::function<void()> fn);
    /// Runs up to `max` queued events in order and returns how many ran; `max` < 1 runs none.
    int Run(int max);
    /// Discards every queued event.
    void ClearMsg();
    /// Number of queued events.
    size_t Size() const;

private:
    bool PopFront(std::function<void()>& out);

    mutable std::recursive_mutex mutex;
    std::vector<std::function<void()>> slots;
    size_t head = 0;
    size_t count = 0;
};

}  // namespace zelframe
