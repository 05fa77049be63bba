// Parsing of the JSON parameter texts of named service calls.
#include "sdk/SdkBase.h"

#include <rapidjson/document.h>

#include <cstring>

namespace zelframe {

namespace {

// Standard strict JSON: valid UTF-8, no comments, nothing but whitespace after the value.
// A raw NUL is not JSON anywhere; the parser would take it for the end of the text. The
// iterative parser keeps its nesting on the heap: a script's "[[[[..." of any depth cannot
// overflow the stack (the document's pool allocator frees it without recursion too).
bool parseStrict(const std::string& text, rapidjson::Document& doc) {
    if (text.find('\0') != std::string::npos) {
        return false;
    }
    doc.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(text.data(),
                                                                                      text.size());
    return !doc.HasParseError();
}

}  // namespace

SdkBase* SdkBase::getInstance() {
    static SdkBase* instance = new SdkBase();
    return instance;
}

std::vector<std::string> SdkBase::SeparateParams(const std::string& text) const {
    std::vector<std::string> params;
    rapidjson::Document doc;
    if (!parseStrict(text, doc) || !doc.IsArray()) {
        return params;
    }
    for (const auto& element : doc.GetArray()) {
        if (element.IsString()) {
            const char* chars = element.GetString();
            params.emplace_back(chars, strnlen(chars, element.GetStringLength()));
        }
    }
    return params;
}

bool SdkBase::ParseFlag(const std::string& text) const {
    rapidjson::Document doc;
    if (!parseStrict(text, doc) || !doc.IsArray() || doc.Empty()) {
        return true;
    }
    return doc[0].IsTrue();
}

}  // namespace zelframe
