// The shared body of the charset converters: iconv once, at construction.
#include "net/CharsetConverter.h"

#include <atomic>
#include <cstring>
#include <limits>

#include "net/Tools.h"

namespace zelframe {

namespace {

// Short inputs convert into 1023 bytes of a 1024-byte buffer; longer ones get
// factor x (length + 1) bytes of their own.
constexpr size_t kShortRoom = CharsetConverter::kOwnBufferSize - 1;
constexpr size_t kShortLimit = CharsetConverter::kOwnBufferSize - 2;

std::atomic<size_t> g_live{0};

bool isShort(size_t length, size_t factor) {
    return length <= kShortLimit / factor;
}

// 0 when the room would not fit in size_t.
size_t longRoom(size_t length, size_t factor) {
    if (length >= std::numeric_limits<size_t>::max() / factor) {
        return 0;
    }
    return factor * (length + 1);
}

}  // namespace

CharsetConverter::CharsetConverter(const Rule& rule, const char* text) {
    if (text == nullptr) {
        return;
    }
    const size_t length = std::strlen(text);
    char* in = const_cast<char*>(text);  // iconv's prototype only; the input is never written
    if (isShort(length, rule.factor)) {
        converted = buffer;
        Tools::convert(rule.from, rule.to, in, length, buffer, kShortRoom);
        return;
    }
    const size_t room = longRoom(length, rule.factor);
    if (room == 0) {
        converted = buffer;  // unreachable in practice; an empty text rather than none
        return;
    }
    allocated.reset(new char[room]());
    allocatedSize = room;
    converted = allocated.get();
    Tools::convert(rule.from, rule.to, in, length, converted, room);
    // The room always exceeds what these charsets can produce; keep the text terminated anyway.
    converted[room - 1] = '\0';
}

CharsetConverter::~CharsetConverter() = default;

CharsetConverter::Live::Live() {
    g_live.fetch_add(1);
}

CharsetConverter::Live::~Live() {
    g_live.fetch_sub(1);
}

size_t CharsetConverter::liveCount() {
    return g_live.load();
}

size_t CharsetConverter::bufferSize() const {
    if (converted == nullptr) {
        return 0;
    }
    return usesOwnBuffer() ? kOwnBufferSize : allocatedSize;
}

std::string CharsetConverter::convertText(const Rule& rule, const char* text) {
    if (text == nullptr) {
        return std::string();
    }
    const size_t length = std::strlen(text);
    char* in = const_cast<char*>(text);
    if (isShort(length, rule.factor)) {
        char out[kShortRoom];
        Tools::convert(rule.from, rule.to, in, length, out, kShortRoom);
        return std::string(out, strnlen(out, kShortRoom));
    }
    const size_t room = longRoom(length, rule.factor);
    if (room == 0) {
        return std::string();
    }
    std::unique_ptr<char[]> out(new char[room]());
    Tools::convert(rule.from, rule.to, in, length, out.get(), room);
    return std::string(out.get(), strnlen(out.get(), room));
}

}  // namespace zelframe
