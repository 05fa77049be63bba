// Reading entries from zip archives and unpacking them all or nothing, for the file table.
#include "crypto/HelperFunc.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/files/FileSearch.h"
#include "engine/script/ScriptEngine.h"
#include "engine/zip/ZipArchive.h"

namespace zelframe {

namespace {

using Bytes = std::vector<unsigned char>;

// An empty sign matches nothing here; otherwise it would count as the beginning of any file. The
// size test keeps memcmp inside the bytes.
bool beginsWith(const Bytes& bytes, const std::string& sign) {
    return !sign.empty() && bytes.size() >= sign.size() &&
           std::memcmp(bytes.data(), sign.data(), sign.size()) == 0;
}

// Works in layers: load the archive, take off its sign and encryption, open it in memory, read the
// entry, then do the same for the entry. A failure at any layer ends in nothing.
std::optional<Bytes> readEntry(const char* archivePath, const char* entryName, bool encryptedOnly) {
    if (archivePath == nullptr || entryName == nullptr) {
        return std::nullopt;
    }
    Bytes file = engine::FileSearch::getInstance().getDataFromFile(archivePath);
    // An archive that is missing and one that is empty are treated alike.
    if (file.empty()) {
        return std::nullopt;
    }
    const engine::ScriptEngine& script = engine::ScriptEngine::getInstance();
    const bool keyed = !script.getXXTEAKey().empty() && !script.getXXTEASign().empty();
    // This has to look at the raw bytes, because the next step moves `file` away.
    if (encryptedOnly && !(keyed && beginsWith(file, script.getXXTEASign()))) {
        return std::nullopt;
    }
    // unsign() leaves unsigned bytes, and everything while key or sign is missing, as it is.
    std::optional<Bytes> plain = script.unsign(std::move(file));
    if (!plain) {
        return std::nullopt;
    }
    const std::unique_ptr<engine::ZipArchive> archive =
        engine::ZipArchive::openMemory(std::move(*plain));
    if (!archive) {
        return std::nullopt;
    }
    std::optional<Bytes> entry = archive->readEntry(entryName);
    if (!entry) {
        return std::nullopt;
    }
    // The entry may carry a sign of its own whether or not the archive did, and a failed
    // decryption here also yields nothing.
    return script.unsign(std::move(*entry));
}

}  // namespace

unsigned char* HelperFunc::getFileDataFromZip(const char* archivePath, const char* entryName,
                                              long* size, bool encryptedOnly) {
    std::optional<Bytes> bytes = readEntry(archivePath, entryName, encryptedOnly);
    if (!bytes) {
        return nullptr;
    }
    // One byte more than needed, so that an empty entry still gets a buffer (not "nothing").
    auto* out = static_cast<unsigned char*>(std::malloc(bytes->size() + 1));
    if (out == nullptr) {
        return nullptr;
    }
    // The data pointer of an empty vector may be null, which memcpy must not be given even for
    // zero bytes.
    if (!bytes->empty()) {
        std::memcpy(out, bytes->data(), bytes->size());
    }
    // Reached only on success, so an empty entry reports 0 with a non-null buffer, while a failure
    // leaves the caller's value alone.
    if (size != nullptr) {
        *size = static_cast<long>(bytes->size());
    }
    return out;
}

bool HelperFunc::uncompressDir(const char* archivePath, const char* targetDir) {
    // An empty target is refused here, before the archive is touched.
    if (archivePath == nullptr || targetDir == nullptr || *targetDir == '\0') {
        return false;
    }
    return engine::ZipArchive::unpackFile(archivePath, targetDir);
}

}  // namespace zelframe
