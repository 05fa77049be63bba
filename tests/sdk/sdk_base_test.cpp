// Parameter texts of named service calls: strict JSON arrays of strings, and the
// partner-platform flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/SdkBase.h"

namespace {

struct ParamsCase {
    std::string text;
    std::vector<std::string> expected;
};

// Only the string elements of one strict JSON array survive, in order, each up to a NUL.
TEST(SdkBase, SeparateParamsKeepsStringsOfStrictArraysOnly) {
    const std::vector<ParamsCase> cases = {
        {R"(["a", 5, "b"])", {"a", "b"}},
        {R"([1, "u", "p"])", {"u", "p"}},
        {R"([null, true, {"k": "v"}, ["x"], "y"])", {"y"}},
        {R"(["a\u0000b", "c"])", {"a", "c"}},
        {R"(["\u00e9\ud83d\ude00", ""])", {"\xc3\xa9\xf0\x9f\x98\x80", ""}},
        {" [\"a\"]\n\t ", {"a"}},
        {"[]", {}},
        {R"({"a": "b"})", {}},
        {R"("a")", {}},
        {"not json", {}},
        {"", {}},
        {R"(["a"] x)", {}},
        {R"(["a"] ["b"])", {}},
        {R"(["a",])", {}},
        {R"(["a"] // note)", {}},
        {"['a']", {}},
        {"[\"\xff\"]", {}},
        {std::string("[\"a\"]\0[\"b\"]", 11), {}},
        {std::string("[\"a\0b\"]", 7), {}},
    };
    for (const ParamsCase& c : cases) {
        EXPECT_EQ(SdkBase::getInstance()->SeparateParams(c.text), c.expected) << c.text;
    }
}

// True unless the text is a non-empty array, then exactly when its first element is true.
TEST(SdkBase, PartnerFlagRule) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},          {"[]", true},           {"[false]", false}, {"[true, false]", true},
        {"[0]", false},      {R"(["true"])", false}, {"[true]", true},   {"[null]", false},
        {"[[true]]", false}, {"{}", true},           {"false", true},    {"not json", true},
        {"[false", true},    {"[true] x", true},     {"[1]", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SdkBase::getInstance()->ParseFlag(c.first), c.second) << c.first;
    }
}

}  // namespace
