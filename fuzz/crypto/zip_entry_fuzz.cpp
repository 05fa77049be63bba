// HelperFunc's archive reading on mutated archives: plain or sealed with the script key, read
// by name (plain and encrypted-only), then every entry through the zip layer's limits.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "crypto/HelperFunc.h"
#include "engine/core/Log.h"
#include "engine/script/ScriptEngine.h"
#include "engine/zip/Md5.h"
#include "engine/zip/Xxtea.h"
#include "engine/zip/ZipArchive.h"

using zelframe::HelperFunc;

namespace {

const std::string kKey = "0123456789abcdef";

const std::string& sign() {
    static const std::string text = engine::Md5::hex("sixteen-char-sgn");
    return text;
}

// One file per process, rewritten for every input.
const std::string& archivePath() {
    static const std::string path = [] {
        std::string pattern = "/tmp/zel-fuzz-zip-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            std::abort();
        }
        ::close(fd);
        std::atexit([] { std::remove(archivePath().c_str()); });
        return pattern;
    }();
    return path;
}

void prepare() {
    static const bool ready = [] {
        engine::setLogSink([](const std::string&) {});  // refusals are expected here
        engine::ScriptEngine::getInstance().setXXTEAKeyAndSign(
            kKey.data(), static_cast<int>(kKey.size()), sign().data(),
            static_cast<int>(sign().size()));
        return true;
    }();
    (void)ready;
}

void readAndFree(const char* entry, bool encryptedOnly) {
    long size = -1;
    unsigned char* bytes =
        HelperFunc::getFileDataFromZip(archivePath().c_str(), entry, &size, encryptedOnly);
    if (bytes != nullptr && size < 0) {
        std::abort();
    }
    std::free(bytes);
}

}  // namespace

// Byte 0: bit 0 seals the rest as a signed archive. The rest: the archive's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    prepare();
    std::vector<unsigned char> archive(data + 1, data + size);
    std::string file;
    if ((data[0] & 1) != 0) {
        const std::vector<unsigned char> sealed =
            engine::Xxtea::encrypt(archive.data(), archive.size(), kKey.data(), kKey.size());
        file = sign() + std::string(sealed.begin(), sealed.end());
    } else {
        file.assign(archive.begin(), archive.end());
    }
    std::FILE* out = std::fopen(archivePath().c_str(), "wb");
    if (out == nullptr) {
        std::abort();
    }
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);

    readAndFree("a.txt", false);
    readAndFree("s.txt", true);
    if (std::unique_ptr<engine::ZipArchive> zip = engine::ZipArchive::openMemory(archive)) {
        for (const std::string& name : zip->entryNames()) {
            zip->readEntry(name);
        }
    }
    return 0;
}
