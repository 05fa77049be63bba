#pragma once

#include "net/RingBuffer.h"

namespace zelframe {

/// Outgoing ring: any thread pushes whole packets, the network worker drains contiguous runs.
/// Every wrap falls between two packets because each Push reserves one whole packet.
class CSendBuffer : public CRingBuffer {
public:
    /// A ring of `size` bytes; a packet must be shorter than `size`.
    explicit CSendBuffer(unsigned size);

    /// Appends one whole packet of `n` bytes; true on success or when `n` is 0, false (nothing
    /// written) when `data` is null or there is no contiguous room.
    bool Push(const void* data, unsigned n);
    /// The next contiguous run of unsent bytes and its length `n`; null and 0 when empty.
    const uint8_t* Front(unsigned& n) const;
    /// Consumes `n` bytes of the run Front returned (clamped to that run).
    void FinishSend(unsigned n);
};

}  // namespace zelframe
