// The fixed-size byte ring under the send and receive buffers.
#include "net/RingBuffer.h"

#include <cstdio>

#include "net/PacketBase.h"

namespace zelframe {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
}  // namespace

CRingBuffer::CRingBuffer(unsigned capacity) : buffer(new uint8_t[capacity]), size(capacity) {}

CRingBuffer::~CRingBuffer() = default;

void CRingBuffer::Reset() {
    StoreOffsets({0, 0, 0});
}

// These are three separate loads, so without the lock they may mix values from before and after an
// update.
CRingBuffer::Offsets CRingBuffer::LoadOffsets() const {
    return {head.load(kRelaxed), tail.load(kRelaxed), lasttail.load(kRelaxed)};
}

void CRingBuffer::StoreOffsets(const Offsets& o) {
    head.store(o.head, kRelaxed);
    tail.store(o.tail, kRelaxed);
    lasttail.store(o.lasttail, kRelaxed);
}

uint32_t CRingBuffer::DataLen(const Offsets& o) {
    if (o.head == o.tail) {
        return 0;
    }
    if (o.head < o.tail) {
        return o.tail - o.head;
    }
    // A torn snapshot (GetDebugInfo) must not underflow.
    return o.lasttail > o.head ? o.lasttail - o.head + o.tail : o.tail;
}

uint32_t CRingBuffer::FrontRun(const Offsets& o) {
    if (o.head < o.tail) {
        return o.tail - o.head;
    }
    if (o.tail < o.head && o.head < o.lasttail) {
        return o.lasttail - o.head;
    }
    return 0;
}

// Each test is a strict less-than so that one byte stays free; filling the last one would make
// tail equal head, which means empty, or put tail at the end of the storage.
uint8_t* CRingBuffer::GetDataPtrByLen(unsigned n) {
    if (n >= size) {
        return nullptr;
    }
    Offsets o = LoadOffsets();
    if (o.head == 0) {
        // The reader sits at 0, so wrapping would overwrite unread data: no wrap.
        if (o.tail == 0) {
            return buffer.get();
        }
        return n < size - o.tail ? buffer.get() + o.tail : nullptr;
    }
    // Empty but not at the start: rewinding makes the whole storage available as one block instead
    // of only the part after tail.
    if (o.head == o.tail) {
        Reset();
        return buffer.get();
    }
    if (o.tail > o.head) {
        if (n < size - o.tail) {
            return buffer.get() + o.tail;
        }
        // The block does not fit after tail but fits below head. With size 100, head 40, tail 90
        // and n 20, lasttail becomes 90 and tail 0. lasttail marks where the upper data stops, so
        // the reader skips the unused 10 bytes. The wrap is stored at once and stays valid even if
        // nothing is then written.
        if (n < o.head) {
            o.lasttail = o.tail;
            o.tail = 0;
            StoreOffsets(o);
            return buffer.get();
        }
        return nullptr;
    }
    return n < o.head - o.tail ? buffer.get() + o.tail : nullptr;
}

unsigned CRingBuffer::GetDataLen() const {
    return DataLen(LoadOffsets());
}

bool CRingBuffer::IsEmpty() const {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return head.load(kRelaxed) == tail.load(kRelaxed);
}

void CRingBuffer::Pop() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    Offsets o = LoadOffsets();
    const uint32_t run = FrontRun(o);
    if (run < PACKET_HEADER_LEN) {
        return;
    }
    // A length that would not advance or would run past the data is left in place.
    const int32_t len = ReadPacketLength(buffer.get() + o.head);
    if (len < static_cast<int32_t>(PACKET_HEADER_LEN) || static_cast<uint32_t>(len) > run) {
        return;
    }
    o.head += static_cast<uint32_t>(len);
    // The upper part is used up, so reading goes on at offset 0. The tail test limits this to the
    // wrapped layout, since lasttail has no meaning in a straight one.
    if (o.tail < o.head && o.head == o.lasttail) {
        o.head = 0;
        o.lasttail = 0;
    }
    StoreOffsets(o);
}

std::string CRingBuffer::GetDebugInfo() const {
    const Offsets o = LoadOffsets();
    // The fixed text takes 32 characters and five 32-bit values at most 50, so the line fits with
    // its terminator.
    char text[96];
    std::snprintf(text, sizeof text, "head=%u tail=%u lasttail=%u len=%u size=%u", o.head, o.tail,
                  o.lasttail, DataLen(o), size);
    return text;
}

}  // namespace zelframe
