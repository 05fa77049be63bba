#pragma once

#include <memory>

#include "net/RingBuffer.h"

namespace zelframe {

/// Incoming ring: the network worker commits raw socket bytes, the main thread takes whole
/// packets. The wrap falls wherever a read stopped, so a packet (even its header) may straddle
/// it; such a packet is reassembled in `linear`.
///
/// A packet whose `length` field is below PACKET_HEADER_LEN (0 and negative values included)
/// is never reported complete and is never popped, nor is one as long as the ring or longer;
/// HasBadHeader() tells the connection that the stream is corrupt so that it can close it.
class CRecvBuffer : public CRingBuffer {
public:
    /// A ring of `size` bytes; `linear` is allocated on the first straddling packet.
    explicit CRecvBuffer(unsigned size);

    /// Where the next socket read may write up to `n` bytes, or null when there is no room.
    uint8_t* OpenForRecv(unsigned n);
    /// Commits `n` bytes just written at the OpenForRecv position. False (nothing committed)
    /// only when `n` exceeds the free contiguous room, which a correct caller never does.
    bool FinishRecv(unsigned n);
    /// True when a whole packet is buffered at `head`.
    bool HavePacket() const;
    /// True when the header at `head` is buffered and its `length` is below
    /// PACKET_HEADER_LEN or at least the ring's size: the packet can never complete and the
    /// stream is lost.
    bool HasBadHeader() const;
    /// The whole packet at `head` and its length `n`, in place or reassembled in `linear`;
    /// null and 0 unless HavePacket(). The payload may be changed in place until PopPacket;
    /// the header must stay as it is, since PopPacket reads its length again.
    uint8_t* Front(unsigned& n);
    /// Drops the packet at `head`; nothing unless HavePacket().
    void PopPacket();

private:
    /// What is known of the packet at `head`.
    struct PacketView {
        uint32_t buffered = 0;  ///< Bytes buffered from `head`, across the wrap.
        uint32_t upper = 0;     ///< Contiguous bytes at `head` before the wrap (or `tail`).
        bool haveHeader = false;
        int32_t length = 0;  ///< The `length` field, valid when haveHeader.

        bool BadLength() const;
        bool Complete() const;
    };

    PacketView Inspect(const Offsets& o) const;

    std::unique_ptr<uint8_t[]> linear;
};

}  // namespace zelframe
