// The GBK/UTF-8 converters on arbitrary zero-terminated text, and on what they produce:
// objects and the string form agree and the text fits its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/Gb2312ToUtf8.h"
#include "net/UnicodeToGb2312.h"
#include "net/Utf8ToGb2312.h"

using zelframe::Gb2312ToUtf8;
using zelframe::UnicodeToGb2312;
using zelframe::Utf8ToGb2312;

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "converter check failed: %s\n", what);
        std::abort();
    }
}

// The result is an owned string, so it outlives `object` and can feed another conversion.
template <typename Converter>
std::string Convert(const char* text) {
    const Converter object(text);
    Check(object.text() != nullptr, "null result for a text");
    const size_t length = std::strlen(object.text());
    // Strictly less, to leave room for the terminator: 4 bytes of text need a buffer of at least
    // 5.
    Check(length < object.bufferSize(), "text does not fit its buffer");
    const std::string direct = Converter::convert(text);
    Check(direct == object.text(), "object and string form differ");
    return direct;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The copy supplies the terminator the raw input lacks. A zero inside the input ends the text
    // early: 41 00 42 converts as "A".
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* c = text.c_str();
    Convert<UnicodeToGb2312>(c);
    // The inner temporary lives until the whole statement ends, keeping its c_str() valid for the
    // outer call.
    Convert<Gb2312ToUtf8>(Convert<Utf8ToGb2312>(c).c_str());
    Convert<Utf8ToGb2312>(Convert<Gb2312ToUtf8>(c).c_str());
    return 0;
}
