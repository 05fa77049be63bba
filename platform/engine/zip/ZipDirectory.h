#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

/// The central directory of a zip archive held in memory, read in one pass without libzip.
///
/// It takes only the plain shape every common writer produces: one end record, one disk, no
/// ZIP64, no encryption, entries stored or deflated, names without NUL bytes and none twice,
/// well-formed extra fields, each local header agreeing with its central record, and every
/// entry's bytes lying after the previous entry's and before the directory. Anything else is not
/// read (read() gives nothing) and is left to ZipArchive, so for what this reader takes, libzip
/// would give the same names and the same bytes.
class ZipDirectory {
public:
    /// One entry, as the central directory and its local header describe it.
    struct Entry {
        /// The name as stored (directories end in "/").
        std::string name;
        /// 0 stored, 8 deflated.
        uint16_t method;
        /// The CRC-32 of the uncompressed bytes.
        uint32_t crc;
        /// Where the entry's (compressed) bytes begin, from the start of the archive.
        size_t dataOffset;
        /// How many bytes it holds in the archive.
        size_t compressedSize;
        /// How many bytes it declares uncompressed.
        uint64_t size;
    };

    /// The directory of the archive in `data[0, size)`; nothing when the bytes are not a zip
    /// archive of the plain shape above. The bytes are not kept.
    static std::optional<ZipDirectory> read(const unsigned char* data, size_t size);

    /// Every entry, in directory order (ZipArchive::entryNames() order).
    const std::vector<Entry>& entries() const { return list; }

    /// Inflates (or copies) the entry of the archive `archive` into `out`, which holds exactly
    /// entry.size bytes; false when the bytes do not inflate to exactly that many or fail
    /// the CRC. An entry of no bytes at all is empty, as libzip reads it, whatever its CRC.
    /// Safe to call from several threads at once on distinct outputs.
    static bool extract(const unsigned char* archive, const Entry& entry, unsigned char* out);
    /// Whether a stored entry's bytes, where they lie, have the CRC it declares (an empty one
    /// always has, as for extract()).
    static bool storedIntact(const unsigned char* archive, const Entry& entry);

private:
    std::vector<Entry> list;
};

}  // namespace engine
