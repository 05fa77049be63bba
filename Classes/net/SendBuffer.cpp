// The send ring: whole packets in, contiguous runs out to the socket.
#include "net/SendBuffer.h"

#include <algorithm>
#include <cstring>

namespace zelframe {

CSendBuffer::CSendBuffer(unsigned capacity) : CRingBuffer(capacity) {}

bool CSendBuffer::Push(const void* data, unsigned n) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (n == 0) {
        return true;
    }
    if (data == nullptr) {
        return false;
    }
    uint8_t* dst = GetDataPtrByLen(n);
    if (dst == nullptr) {
        return false;
    }
    std::memcpy(dst, data, n);
    // tail is loaded again because GetDataPtrByLen may just have moved it to 0.
    tail.store(tail.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
    return true;
}

// The pointer stays usable after the lock is released, because pushes write only outside the
// unsent data and head moves only when bytes are consumed.
const uint8_t* CSendBuffer::Front(unsigned& n) const {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const Offsets o = LoadOffsets();
    n = FrontRun(o);
    return n == 0 ? nullptr : buffer.get() + o.head;
}

void CSendBuffer::FinishSend(unsigned n) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    Offsets o = LoadOffsets();
    // More than the run would step over unsent bytes or outside the data.
    o.head += std::min(n, FrontRun(o));
    // With the upper run fully sent, head returns to 0 so that the next Front yields the bytes
    // that were wrapped.
    if (o.tail < o.head && o.head == o.lasttail) {
        o.head = 0;
        o.lasttail = 0;
    }
    StoreOffsets(o);
}

}  // namespace zelframe
