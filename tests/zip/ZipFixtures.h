#pragma once

// Hand-made archives for the limit and integrity tests: a zip bomb whose header may lie,
// CRC patching, and the process's peak memory.

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/zip/ZipWriter.h"

namespace zeltest {

inline void put16(std::vector<unsigned char>& out, uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

inline void put32(std::vector<unsigned char>& out, uint32_t v) {
    put16(out, v & 0xffffu);
    put16(out, v >> 16);
}

/// What an entry's local header and its central record both say of it.
struct ZipHeader {
    uint16_t flags = 0;
    uint16_t method = 0;  // 0 stored, 8 deflate
    uint32_t crc = 0;
    uint32_t storedSize = 0;  // the bytes as stored
    uint32_t size = 0;        // declared uncompressed size
};

/// The fields from the flags to the extra fields' length, alike in both headers.
inline void putEntryFields(std::vector<unsigned char>& out, const ZipHeader& h,
                           const std::string& name, const std::vector<unsigned char>& extra) {
    put16(out, h.flags);
    put16(out, h.method);
    put16(out, 0);
    put16(out, 0x21);
    put32(out, h.crc);
    put32(out, h.storedSize);
    put32(out, h.size);
    put16(out, static_cast<uint32_t>(name.size()));
    put16(out, static_cast<uint32_t>(extra.size()));
}

/// A local header naming `name`, with `extra` as its extra fields; the entry's bytes follow.
inline void putLocalHeader(std::vector<unsigned char>& out, const ZipHeader& h,
                           const std::string& name, const std::vector<unsigned char>& extra) {
    put32(out, 0x04034b50u);
    put16(out, 20);
    putEntryFields(out, h, name, extra);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), extra.begin(), extra.end());
}

/// A central record naming `name` whose local header stands at `localOffset`.
inline void putCentralRecord(std::vector<unsigned char>& out, const ZipHeader& h,
                             const std::string& name, const std::vector<unsigned char>& extra,
                             uint32_t localOffset) {
    put32(out, 0x02014b50u);
    put16(out, 20);
    put16(out, 20);
    putEntryFields(out, h, name, extra);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put32(out, 0);
    put32(out, localOffset);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), extra.begin(), extra.end());
}

/// The end record of a directory of `records` records, `centralSize` bytes from
/// `centralOffset`, then `comment`.
inline void putEndRecord(std::vector<unsigned char>& out, uint32_t records, uint32_t centralSize,
                         uint32_t centralOffset, const std::string& comment) {
    put32(out, 0x06054b50u);
    put16(out, 0);
    put16(out, 0);
    put16(out, records);
    put16(out, records);
    put32(out, centralSize);
    put32(out, centralOffset);
    put16(out, static_cast<uint32_t>(comment.size()));
    out.insert(out.end(), comment.begin(), comment.end());
}

/// One deflated entry `name` of `actual` zero bytes (at most 4 GiB - 1) whose local and
/// central headers both declare `declared` bytes; the CRC is the true one.
inline std::vector<unsigned char> zeroBomb(uint64_t actual, uint64_t declared,
                                           const std::string& name = "bomb.bin") {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_RLE);
    std::vector<unsigned char> zeros(1u << 20);
    std::vector<unsigned char> data;
    unsigned char piece[1u << 16];
    const uLong pieceCrc = crc32(0, zeros.data(), static_cast<uInt>(zeros.size()));
    uLong crc = crc32(0, nullptr, 0);
    for (uint64_t left = actual;;) {
        const uint64_t n = left < zeros.size() ? left : zeros.size();
        left -= n;
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(n);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = piece;
            z.avail_out = sizeof piece;
            deflate(&z, flush);
            data.insert(data.end(), piece, piece + (sizeof piece - z.avail_out));
        } while (z.avail_out == 0 || z.avail_in > 0);
        crc = n == zeros.size() ? crc32_combine(crc, pieceCrc, static_cast<z_off_t>(n))
                                : crc32(crc, zeros.data(), static_cast<uInt>(n));
        if (left == 0) {
            break;
        }
    }
    deflateEnd(&z);

    std::vector<unsigned char> out;
    const ZipHeader header{0, 8, static_cast<uint32_t>(crc), static_cast<uint32_t>(data.size()),
                           static_cast<uint32_t>(declared)};
    putLocalHeader(out, header, name, {});
    out.insert(out.end(), data.begin(), data.end());
    const auto central = static_cast<uint32_t>(out.size());
    putCentralRecord(out, header, name, {}, 0);
    putEndRecord(out, 1, static_cast<uint32_t>(out.size()) - central, central, "");
    return out;
}

/// A local header (or, when not `local`, a central record) that starts at `at`.
struct HeaderOf {
    size_t at;
    bool local;
    /// Where its name starts.
    size_t nameAt() const { return at + (local ? 30 : 46); }
    /// Where its CRC stands.
    size_t crcAt() const { return at + (local ? 14 : 16); }
};

/// The local headers and central records that name `name`, found by their signatures.
inline std::vector<HeaderOf> headersNaming(const std::vector<unsigned char>& zip,
                                           const std::string& name) {
    auto read16 = [&zip](size_t at) { return zip[at] | (zip[at + 1] << 8); };
    std::vector<HeaderOf> found;
    for (size_t i = 0; i + 46 <= zip.size(); ++i) {
        const bool local = std::memcmp(&zip[i], "PK\3\4", 4) == 0;
        const bool central = std::memcmp(&zip[i], "PK\1\2", 4) == 0;
        const HeaderOf header{i, local};
        const size_t lengthAt = local ? 26 : 28;
        if ((local || central) && static_cast<size_t>(read16(i + lengthAt)) == name.size() &&
            header.nameAt() + name.size() <= zip.size() &&
            std::memcmp(&zip[header.nameAt()], name.data(), name.size()) == 0) {
            found.push_back(header);
        }
    }
    return found;
}

/// Changes the CRC recorded for entry `name` in both its local and central header, so the
/// entry still inflates but fails its check. False when the entry is not found.
inline bool breakCrc(std::vector<unsigned char>& zip, const std::string& name) {
    const std::vector<HeaderOf> headers = headersNaming(zip, name);
    for (const HeaderOf& h : headers) {
        zip[h.crcAt()] ^= 0xffu;
    }
    return headers.size() == 2;
}

/// Resets the process's peak resident size, so peakKiB() measures from here.
inline void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

/// A size line of /proc/self/status ("VmHWM", "VmRSS") in KiB; -1 when missing.
inline long statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

/// The process's peak resident size in KiB since the last resetPeak().
inline long peakKiB() {
    return statusKiB("VmHWM");
}

/// The process's resident size now, in KiB.
inline long residentKiB() {
    return statusKiB("VmRSS");
}

/// Renames entry `from` to `to` (a name of the same length) in both its local and central
/// header, so an archive can hold a name twice, as other tools write them; false when the
/// entry is not found.
inline bool renameEntry(std::vector<unsigned char>& zip, const std::string& from,
                        const std::string& to) {
    if (from.size() != to.size()) {
        return false;
    }
    const std::vector<HeaderOf> headers = headersNaming(zip, from);
    for (const HeaderOf& h : headers) {
        std::memcpy(&zip[h.nameAt()], to.data(), to.size());
    }
    return headers.size() == 2;
}

/// An archive (made by ZipWriter) whose entries, in order, are `name` holding `first`, then
/// `name` again holding `second`; other entries come before them.
inline std::vector<unsigned char> twiceNamed(
    const std::string& name, const std::string& first, const std::string& second,
    const std::vector<std::pair<std::string, std::string>>& others = {}) {
    engine::ZipWriter writer;
    for (const auto& [other, bytes] : others) {
        writer.addFile(other, bytes);
    }
    std::string standIn = name;
    standIn[0] = standIn[0] == '#' ? '%' : '#';
    writer.addFile(name, first);
    writer.addFile(standIn, second);
    std::vector<unsigned char> zip = writer.finish().value();
    if (!renameEntry(zip, standIn, name)) {
        throw std::logic_error("twiceNamed: cannot rename " + standIn);
    }
    return zip;
}

}  // namespace zeltest
