// GBK to UTF-8 converter.
#include "net/Gb2312ToUtf8.h"

namespace zelframe {

namespace {
// Factor 4 lets 255 bytes (1022 / 4) use the object's buffer; 256 allocate 4 x 257 = 1028.
const CharsetConverter::Rule kRule{"gbk", "utf-8", 4};
}

Gb2312ToUtf8::Gb2312ToUtf8(const char* text) : CharsetConverter(kRule, text) {}

std::string Gb2312ToUtf8::convert(const char* text) {
    return convertText(kRule, text);
}

}  // namespace zelframe
