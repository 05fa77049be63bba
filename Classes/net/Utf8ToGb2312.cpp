// UTF-8 to GBK converter.
#include "net/Utf8ToGb2312.h"

namespace zelframe {

namespace {
// One rule serves both the object and the static call, so their results cannot drift apart.
const CharsetConverter::Rule kRule{"utf-8", "gbk", 1};
}

Utf8ToGb2312::Utf8ToGb2312(const char* text) : CharsetConverter(kRule, text) {}

std::string Utf8ToGb2312::convert(const char* text) {
    return convertText(kRule, text);
}

}  // namespace zelframe
