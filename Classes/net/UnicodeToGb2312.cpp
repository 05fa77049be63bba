// UTF-8 to GBK converter, under the name the scripts know for Unicode text.
#include "net/UnicodeToGb2312.h"

namespace zelframe {

namespace {
const CharsetConverter::Rule kRule{"utf-8", "gbk", 4};
}

UnicodeToGb2312::UnicodeToGb2312(const char* text) : CharsetConverter(kRule, text) {}

std::string UnicodeToGb2312::convert(const char* text) {
    return convertText(kRule, text);
}

}  // namespace zelframe
