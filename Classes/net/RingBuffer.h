#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace zelframe {

/// Fixed-size byte ring shared by one writer side and one reader side under its own lock.
///
/// Layouts: empty (head == tail), straight (head < tail, data [head, tail), lasttail 0) and
/// wrapped (tail < head, data [head, lasttail) then [0, tail)). One byte always stays free, so
/// head == tail always means empty.
class CRingBuffer {
public:
    /// Allocates `size` bytes of storage; all offsets start at 0.
    explicit CRingBuffer(unsigned size);
    /// Frees the storage.
    virtual ~CRingBuffer();
    CRingBuffer(const CRingBuffer&) = delete;
    CRingBuffer& operator=(const CRingBuffer&) = delete;

    /// Rewinds all offsets to 0 without the lock; only while no other thread uses the buffer.
    void Reset();
    /// Reserves `n` contiguous writable bytes at the write position (may rewind or wrap it);
    /// null when there is no such room. Caller holds the lock and advances `tail` itself.
    virtual uint8_t* GetDataPtrByLen(unsigned n);
    /// Number of buffered bytes; caller holds the lock.
    unsigned GetDataLen() const;
    /// True when nothing is buffered.
    bool IsEmpty() const;
    /// Drops the whole packet at `head`; for buffers that only ever hold whole packets.
    void Pop();
    /// "head=H tail=T lasttail=L len=N size=S", read without the lock (a diagnostic snapshot).
    std::string GetDebugInfo() const;
    /// Capacity in bytes.
    unsigned GetSize() const { return size; }
    /// The buffer's lock, for callers of GetDataPtrByLen/GetDataLen.
    std::recursive_mutex& GetMutex() const { return mutex; }

protected:
    /// A consistent copy of the three offsets, taken and written back under the lock.
    struct Offsets {
        uint32_t head;
        uint32_t tail;
        uint32_t lasttail;
    };

    Offsets LoadOffsets() const;
    void StoreOffsets(const Offsets& o);
    /// Bytes buffered in layout `o`.
    static uint32_t DataLen(const Offsets& o);
    /// Length of the contiguous readable run starting at `head` (0 when none).
    static uint32_t FrontRun(const Offsets& o);

    std::unique_ptr<uint8_t[]> buffer;
    // Atomic only so that GetDebugInfo may read them unlocked; every update happens under
    // the lock, which also orders the data bytes.
    std::atomic<uint32_t> head{0};
    std::atomic<uint32_t> tail{0};
    std::atomic<uint32_t> lasttail{0};
    const uint32_t size;
    mutable std::recursive_mutex mutex;
};

}  // namespace zelframe
