#pragma once

#include <cstdint>

namespace zelframe {

/// Header that starts every packet on the wire: three 32-bit little-endian fields.
struct PacketBase {
    int32_t type = 0;    ///< Message type; the heartbeat types below belong to the engine.
    int32_t length = 0;  ///< Whole packet length in bytes, header included.
    int32_t extra = 0;   ///< Sender's pass-through value, copied and never read.
};

/// Size of the encoded header in bytes; a packet of exactly this length has no payload.
constexpr uint32_t PACKET_HEADER_LEN = 12;
/// Byte offset of the `length` field inside the encoded header.
constexpr uint32_t PACKET_LENGTH_OFFSET = 4;
/// The client's heartbeat packet type.
constexpr int32_t PACKET_TYPE_HEARTBEAT = 21102;
/// The server's reply to a heartbeat.
constexpr int32_t PACKET_TYPE_HEARTBEAT_REPLY = 21103;

/// Reads a little-endian 32-bit value byte by byte (no alignment needed).
inline uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

/// Writes a little-endian 32-bit value byte by byte (no alignment needed).
inline void WriteLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

/// Reads a little-endian signed 32-bit value.
inline int32_t ReadLe32Signed(const uint8_t* p) {
    return static_cast<int32_t>(ReadLe32(p));
}

/// Writes a little-endian signed 32-bit value.
inline void WriteLe32Signed(uint8_t* p, int32_t v) {
    WriteLe32(p, static_cast<uint32_t>(v));
}

/// Decodes the 12 header bytes at `p`.
inline PacketBase ReadPacketHeader(const uint8_t* p) {
    PacketBase h;
    h.type = ReadLe32Signed(p);
    h.length = ReadLe32Signed(p + PACKET_LENGTH_OFFSET);
    h.extra = ReadLe32Signed(p + 8);
    return h;
}

/// Encodes `h` into the 12 bytes at `p`.
inline void WritePacketHeader(uint8_t* p, const PacketBase& h) {
    WriteLe32Signed(p, h.type);
    WriteLe32Signed(p + PACKET_LENGTH_OFFSET, h.length);
    WriteLe32Signed(p + 8, h.extra);
}

/// Reads only the `length` field of the header at `p`.
inline int32_t ReadPacketLength(const uint8_t* p) {
    return ReadLe32Signed(p + PACKET_LENGTH_OFFSET);
}

/// Stamps the `length` field of the header at `p`.
inline void WritePacketLength(uint8_t* p, int32_t length) {
    WriteLe32Signed(p + PACKET_LENGTH_OFFSET, length);
}

}  // namespace zelframe
