// Parameter texts of named service calls: strict JSON arrays of strings, and the
// partner-platform flag.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "sdk/SdkBase.h"

using zelframe::SdkBase;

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

// Runs `body` on a thread with a 1 MiB stack, the size of the phone's GL thread.
void onPhoneSizedStack(const std::function<void()>& body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1u << 20);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// Texts nested about 9,500 levels deep (19 KB, what a hostile script can pass) parse without
// running out of stack: nothing nested is a string of the list, and unclosed ones fail.
TEST(SdkBase, DeepNestingNeitherCrashesNorYieldsStrings) {
    onPhoneSizedStack([] {
        const size_t depth = 9500;
        const std::string open(depth, '['), close(depth, ']');
        const std::vector<ParamsCase> cases = {
            {open + close, {}},
            {open, {}},
            {open + "\"a\"" + close, {}},
            {"[\"x\"," + open + close + ",\"y\"]", {"x", "y"}},
            {std::string(depth, '{'), {}},
            {"[" + std::string(depth * 4, '[').replace(0, 1, "\"z\",") + "]", {}},
        };
        for (const ParamsCase& c : cases) {
            EXPECT_EQ(SdkBase::getInstance()->SeparateParams(c.text), c.expected) << c.text.size();
        }
        EXPECT_FALSE(SdkBase::getInstance()->ParseFlag(open + close));
        EXPECT_TRUE(SdkBase::getInstance()->ParseFlag(open));
    });
}

}  // namespace
