#pragma once

#include <cstdint>
#include <vector>

#include "net/PacketBase.h"

namespace zeltest {

/// A packet of `length` bytes whose header carries `type`, `length` and `extra`, and whose
/// payload is a pattern derived from `extra` (so a mixed-up packet shows).
inline std::vector<uint8_t> MakePacket(uint32_t length, int32_t type, int32_t extra) {
    std::vector<uint8_t> bytes(length < zelframe::PACKET_HEADER_LEN ? zelframe::PACKET_HEADER_LEN
                                                                    : length);
    zelframe::PacketBase h;
    h.type = type;
    h.length = static_cast<int32_t>(length);
    h.extra = extra;
    zelframe::WritePacketHeader(bytes.data(), h);
    for (size_t i = zelframe::PACKET_HEADER_LEN; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(extra) * 31u + i * 7u);
    }
    return bytes;
}

/// Appends `b` to `a`.
inline void Append(std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
}

}  // namespace zeltest
