// The queue of network events the main thread runs.
#include "net/NetMessgeMg.h"

#include <utility>

namespace zelframe {
namespace {
constexpr size_t kInitialSlots = 16;
}

CNetMessgeMg::CNetMessgeMg() : slots(kInitialSlots) {}

CNetMessgeMg::~CNetMessgeMg() {
    ClearMsg();
}

void CNetMessgeMg::PushMsgFun(std::function<void()> fn) {
    if (!fn) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (count == slots.size()) {
        // Unroll the ring into a larger one, oldest first.
        std::vector<std::function<void()>> grown(slots.size() * 2);
        // With 16 full slots and head 14, the entries in slots 14, 15, 0 and 1 move to 0, 1, 2 and
        // 3, so head must restart at 0.
        for (size_t i = 0; i < count; ++i) {
            grown[i] = std::move(slots[(head + i) % slots.size()]);
        }
        slots.swap(grown);
        head = 0;
    }
    slots[(head + count) % slots.size()] = std::move(fn);
    ++count;
}

bool CNetMessgeMg::PopFront(std::function<void()>& out) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (count == 0) {
        return false;
    }
    out = std::move(slots[head]);
    // A moved-from std::function is left in an unspecified state, so the slot is emptied
    // explicitly to let go of its captures.
    slots[head] = nullptr;
    head = (head + 1) % slots.size();
    --count;
    return true;
}

int CNetMessgeMg::Run(int max) {
    int ran = 0;
    std::function<void()> fn;
    // The limit is tested before popping, otherwise an event could be taken out and never run.
    // Events posted by fn itself can run in this same call, within max.
    while (ran < max && PopFront(fn)) {
        fn();
        fn = nullptr;
        ++ran;
    }
    return ran;
}

void CNetMessgeMg::ClearMsg() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (size_t i = 0; i < count; ++i) {
        slots[(head + i) % slots.size()] = nullptr;
    }
    head = 0;
    count = 0;
}

size_t CNetMessgeMg::Size() const {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return count;
}

}  // namespace zelframe
