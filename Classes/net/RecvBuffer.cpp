// The receive ring: socket bytes in, whole packets out.
#include "net/RecvBuffer.h"

#include <cstring>

#include "net/PacketBase.h"

namespace zelframe {

bool CRecvBuffer::PacketView::BadLength() const {
    // The comparison is signed so that a negative length counts as bad; this also makes the
    // unsigned cast in Complete harmless.
    return haveHeader && length < static_cast<int32_t>(PACKET_HEADER_LEN);
}

bool CRecvBuffer::PacketView::Complete() const {
    return haveHeader && !BadLength() && static_cast<uint32_t>(length) <= buffered;
}

CRecvBuffer::CRecvBuffer(unsigned capacity) : CRingBuffer(capacity) {}

CRecvBuffer::PacketView CRecvBuffer::Inspect(const Offsets& o) const {
    PacketView v;
    v.upper = FrontRun(o);
    if (v.upper == 0) {
        return v;
    }
    v.buffered = DataLen(o);
    if (v.buffered < PACKET_HEADER_LEN) {
        return v;
    }
    const uint8_t* base = buffer.get();
    if (v.upper >= PACKET_HEADER_LEN) {
        v.length = ReadPacketLength(base + o.head);
    } else {
        // The header itself straddles the wrap; the rest of it starts at offset 0.
        uint8_t header[PACKET_HEADER_LEN];
        std::memcpy(header, base + o.head, v.upper);
        std::memcpy(header + v.upper, base, PACKET_HEADER_LEN - v.upper);
        v.length = ReadPacketLength(header);
    }
    v.haveHeader = true;
    return v;
}

uint8_t* CRecvBuffer::OpenForRecv(unsigned n) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return GetDataPtrByLen(n);
}

bool CRecvBuffer::FinishRecv(unsigned n) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const Offsets o = LoadOffsets();
    // The sum is 64-bit so that a huge n cannot wrap around. Reaching the limit is refused too,
    // which keeps one byte free: with size 100 and tail 90 in a straight layout, 9 bytes are
    // accepted and 10 are not.
    const uint64_t end = uint64_t{o.tail} + n;
    const uint64_t limit = o.tail < o.head ? o.head : size;
    if (end >= limit) {
        return false;
    }
    tail.store(static_cast<uint32_t>(end), std::memory_order_relaxed);
    return true;
}

bool CRecvBuffer::HavePacket() const {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return Inspect(LoadOffsets()).Complete();
}

bool CRecvBuffer::HasBadHeader() const {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const PacketView v = Inspect(LoadOffsets());
    // A packet as long as the ring itself can never be buffered whole.
    return v.BadLength() || (v.haveHeader && static_cast<uint32_t>(v.length) >= size);
}

uint8_t* CRecvBuffer::Front(unsigned& n) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const Offsets o = LoadOffsets();
    const PacketView v = Inspect(o);
    if (!v.Complete()) {
        n = 0;
        return nullptr;
    }
    n = static_cast<uint32_t>(v.length);
    if (n <= v.upper) {
        return buffer.get() + o.head;
    }
    if (!linear) {
        linear.reset(new uint8_t[size]);
    }
    // A complete packet is no longer than the buffered data, which is less than size, so linear
    // can hold it. The copy is made anew on each call.
    std::memcpy(linear.get(), buffer.get() + o.head, v.upper);
    std::memcpy(linear.get() + v.upper, buffer.get(), n - v.upper);
    return linear.get();
}

// Moves head but leaves tail alone, even when the ring becomes empty, so a socket read in progress
// at the OpenForRecv position can still be committed there.
void CRecvBuffer::PopPacket() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    Offsets o = LoadOffsets();
    const PacketView v = Inspect(o);
    if (!v.Complete()) {
        return;
    }
    const auto len = static_cast<uint32_t>(v.length);
    // In a straight layout a packet may end exactly at tail, and head must then stop there to mean
    // empty. In a wrapped one, head 90, lasttail 100, tail 20 and length 25 give upper 10 and a
    // new head of 15, leaving [15, 20) straight.
    if (len < v.upper || o.head < o.tail) {
        o.head += len;
    } else {
        // The packet ends at or beyond the wrap point: reading continues in the lower part.
        o.head = len - v.upper;
        o.lasttail = 0;
    }
    StoreOffsets(o);
}

}  // namespace zelframe
