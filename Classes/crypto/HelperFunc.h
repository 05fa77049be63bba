#pragma once

namespace zelframe {

/// The native side of the script file table's archive entries.
class HelperFunc {
public:
    /// The bytes of one archive entry, in a buffer the caller releases with std::free, their
    /// count stored in `size`; null (size untouched) when nothing could be read.
    ///
    /// The archive is read through the file-search service. With the script engine's key and
    /// sign both set, an archive that begins with the sign is XXTEA-decrypted after it, and so
    /// is an entry that begins with the sign. `encryptedOnly` refuses any archive that is not
    /// signed (and every archive while key or sign is missing). Null too for bytes that are not
    /// a zip archive, a missing entry, signed bytes that do not decrypt, and an entry past the
    /// zip limits (engine::ZipLimits) or whose inflated size differs from its header.
    static unsigned char* getFileDataFromZip(const char* archivePath, const char* entryName,
                                             long* size, bool encryptedOnly);

    /// Unpacks the archive at file-system path `archivePath` below `targetDir` (created when
    /// missing), all or nothing (engine::ZipArchive::unpackTo). False, with `targetDir` left
    /// as it was, when the archive cannot be opened, an entry is absolute, has a ".."
    /// component, would resolve outside, is a symbolic link, fails its CRC or passes the zip
    /// limits, or a file would replace a folder or a link.
    static bool uncompressDir(const char* archivePath, const char* targetDir);
};

}  // namespace zelframe
