#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct zip;

namespace engine {

/// How much one archive may inflate: a phone kills an app that tries to hold or write a zip
/// bomb's gigabytes, so both are checked against the declared sizes before anything is
/// allocated or written, and against the bytes actually inflated while reading.
struct ZipLimits {
    /// Largest entry, in bytes.
    uint64_t entryBytes;
    /// Largest sum of the entries read from (or unpacked out of) one archive, in bytes.
    uint64_t archiveBytes;

    /// The build settings ZEL_ZIP_MAX_ENTRY_BYTES and ZEL_ZIP_MAX_ARCHIVE_BYTES.
    static ZipLimits defaults();
    /// Whether entry `name` of `size` bytes may be read after `readSoFar` bytes of the same
    /// archive; a refusal is logged ("zip entry <name>: ... would pass the ... limit ...").
    bool admits(const char* name, uint64_t size, uint64_t readSoFar) const;
    /// admits() without the log line.
    bool within(uint64_t size, uint64_t readSoFar) const {
        return size <= entryBytes && readSoFar + size <= archiveBytes;
    }
};

/// A zip archive opened read-only, from a file or from bytes held in memory.
///
/// An archive that holds two entries of the same name is refused when opened (logged, and
/// `refusal` says "entry NAME appears twice"): readers disagree on which copy counts, so a
/// script could check one copy's bytes and install the other's. Every other failure to open
/// gives the refusal "not a zip archive".
class ZipArchive {
public:
    /// The archive at a file-system path; null when missing, not a zip archive or refused.
    static std::unique_ptr<ZipArchive> openFile(const std::string& path,
                                                std::string* refusal = nullptr);
    /// An archive held in memory (the bytes are kept); null when they are not a zip archive.
    static std::unique_ptr<ZipArchive> openMemory(std::vector<unsigned char> bytes,
                                                  std::string* refusal = nullptr);
    /// An archive held in [offset, offset + size) of `bytes`, which are kept and never
    /// copied; null when the range lies outside them or holds no zip archive.
    static std::unique_ptr<ZipArchive> openMemory(std::vector<unsigned char> bytes, size_t offset,
                                                  size_t size, std::string* refusal = nullptr);
    /// openMemory() of a copy of the bytes.
    static std::unique_ptr<ZipArchive> openMemory(const void* data, size_t size);

    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    /// Replaces the bounds (ZipLimits::defaults() until then) for the reads that follow.
    void setLimits(ZipLimits value) { limits = value; }

    /// Names of all entries in archive order (directories end in "/").
    std::vector<std::string> entryNames() const;
    /// Whether an entry of that exact name exists.
    bool hasEntry(const std::string& name) const;
    /// The entry's bytes; nothing when there is no such entry, it cannot be inflated, fails
    /// its CRC, inflates to more or fewer bytes than its header declares, or would take the
    /// entry or the bytes read from this archive so far past the limits (logged).
    std::optional<std::vector<unsigned char>> readEntry(const std::string& name) const;
    /// The bytes of the entry at `index` (entryNames() order) into `into`, whose storage is
    /// reused so a loop over entries allocates only for the largest; false, `into` holding
    /// garbage, when there is no such entry or it cannot be inflated.
    bool readEntryInto(size_t index, std::vector<unsigned char>& into) const;

    /// Unpacks every entry below targetDir, all or nothing: the entries are inflated and
    /// checked into a staging folder beside targetDir, then renamed into place, so a failure
    /// leaves targetDir as it was (not even created) and no staging folder behind. Refuses
    /// the whole archive, writing nothing, when an entry is absolute, has a ".." component,
    /// is a symbolic link or is not a plain file or directory, or when the declared sizes
    /// pass the limits; never follows a symbolic link met on the way, and never replaces a
    /// symbolic link or a directory already where a file goes.
    bool unpackTo(const std::string& targetDir) const;
    /// openFile(archivePath) then unpackTo(targetDir); false when the archive cannot be opened.
    static bool unpackFile(const std::string& archivePath, const std::string& targetDir);

private:
    ZipArchive(zip* opened, std::vector<unsigned char> store);
    // The opened archive, or null (handle discarded, refusal filled) when a name repeats.
    static std::unique_ptr<ZipArchive> admit(zip* opened, std::vector<unsigned char> store,
                                             const std::string& what, std::string* refusal);
    std::optional<std::vector<unsigned char>> readIndex(unsigned long long index) const;

    zip* handle;
    std::vector<unsigned char> bytes;  // backing store of an in-memory archive
    ZipLimits limits;
    mutable uint64_t inflated = 0;  // bytes handed out by readEntry so far
};

}  // namespace engine
