// Wall clock, sleep, the string cipher and charset conversion for the engine and scripts.
#include "net/Tools.h"

#include <iconv.h>
#include <sys/select.h>
#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "net/NetEncrypt.h"

namespace zelframe {
namespace {

constexpr size_t kMaxCipherBytes = static_cast<size_t>(std::numeric_limits<int>::max());

std::atomic<int64_t> g_clockOffsetMs{0};

// Milliseconds since the epoch in full width, with the test offset applied.
int64_t nowMs() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000 +
           g_clockOffsetMs.load(std::memory_order_relaxed);
}

int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Runs iconv over all input. glibc's //IGNORE drops what it cannot convert yet reports EILSEQ,
// and it stops at each internal chunk that had a drop; so EILSEQ with progress means "go on".
bool convertAll(iconv_t cd, char* in, size_t inLen, char* out, size_t outLen) {
    char* inPtr = in;
    size_t inLeft = inLen;
    char* outPtr = out;
    size_t outLeft = outLen;
    while (inLeft > 0) {
        const char* before = inPtr;
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) {
            break;
        }
        if (errno != EILSEQ || inPtr == before) {
            return false;  // out of room, input ends inside a character, or no way forward
        }
    }
    // Stateful target charsets need their closing shift sequence.
    return iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
}

}  // namespace

void Tools::Sleep(int ms) {
    if (ms <= 0) {
        return;
    }
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    select(0, nullptr, nullptr, nullptr, &tv);
}

int Tools::getCurrTimeMs() {
    // Low 32 bits of the count, reinterpreted as signed.
    const auto low = static_cast<uint32_t>(static_cast<uint64_t>(nowMs()));
    int result = 0;
    std::memcpy(&result, &low, sizeof result);
    return result;
}

int Tools::getCurrTimeSec() {
    return static_cast<int>(floorDiv(nowMs(), 1000));
}

bool Tools::convert(const char* fromCharset, const char* toCharset, char* in, size_t inLen,
                    char* out, size_t outLen) {
    if (fromCharset == nullptr || toCharset == nullptr || (in == nullptr && inLen > 0) ||
        (out == nullptr && outLen > 0)) {
        return false;
    }
    // glibc has no discard setting; the //IGNORE suffix on the target does the same.
    const std::string target = std::string(toCharset) + "//IGNORE";
    iconv_t cd = iconv_open(target.c_str(), fromCharset);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    if (outLen > 0) {
        std::memset(out, 0, outLen);
    }
    const bool ok = convertAll(cd, in, inLen, out, outLen);
    iconv_close(cd);
    return ok;
}

std::string Tools::encryptText(const std::string& text) {
    if (text.size() > kMaxCipherBytes - 16) {
        return std::string();  // beyond the cipher's int length; never hand back plaintext
    }
    const size_t pad = 16 - text.size() % 16;
    std::string bytes = text;
    bytes.append(pad, static_cast<char>(pad));
    auto* data = reinterpret_cast<uint8_t*>(&bytes[0]);
    NetEncrypt::encrypt(data, data, static_cast<int>(bytes.size()));
    return bytes;
}

std::string Tools::decryptText(const char* data) {
    if (data == nullptr) {
        return std::string();
    }
    std::string bytes(data);
    if (bytes.size() > kMaxCipherBytes) {
        return std::string();
    }
    if (!bytes.empty()) {
        auto* p = reinterpret_cast<uint8_t*>(&bytes[0]);
        NetEncrypt::decrypt(p, p, static_cast<int>(bytes.size()));
    }
    return bytes;
}

void Tools::advanceClockForTesting(int64_t ms) {
    g_clockOffsetMs.fetch_add(ms);
}

void Tools::resetClockForTesting() {
    g_clockOffsetMs.store(0);
}

}  // namespace zelframe
