// Results posted from foreign threads reach the scripts' handlers on the main thread, with
// the handler looked up at delivery. No JVM here, so ThreadSanitizer covers the handoff.
#include <atomic>
#include <set>
#include <thread>

#include "sdk/SdkTestSupport.h"

using zelframe::ScriptHandlerType;
using zelframe::SdkManager;
using zelframe::TYPE_AMAP_RESULT;
using zelframe::TYPE_RESULT;
using zelframe::TYPE_TTAPI_RESULT;
using zeltest::SdkLuaTest;

namespace {

using SdkDelivery = SdkLuaTest;

// Several threads post at once, each also making its first use of the dispatcher; the
// handler registered after the posts but before the frame gets every result, each
// thread's in its posting order, and only inside the frame.
TEST_F(SdkDelivery, ConcurrentPostsFromFirstUseArriveInOrderOnTheNextFrame) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 50;
    std::atomic<bool> go{false};
    std::vector<SdkManager*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            seen[static_cast<size_t>(t)] = SdkManager::getInstance();
            for (int n = 0; n < kPerThread; ++n) {
                seen[static_cast<size_t>(t)]->onExecuteResult(std::to_string(t) + ":" +
                                                              std::to_string(n));
            }
        });
    }
    go = true;
    for (auto& thread : threads) {
        thread.join();
    }
    for (SdkManager* instance : seen) {
        EXPECT_EQ(instance, SdkManager::getInstance());
    }
    registerRecorder(TYPE_RESULT, "");
    EXPECT_TRUE(got().empty());

    frame();
    const std::vector<std::string> texts = got();
    ASSERT_EQ(texts.size(), static_cast<size_t>(kThreads * kPerThread));
    zeltest::expectEachThreadInOrder(texts, kThreads);
    EXPECT_TRUE(errors.empty());
}

// Each case: a script of steps, and what the recording handlers got in the end.
struct Step {
    enum Kind { Register, Unregister, Post, Frame } kind;
    std::string arg;  // handler tag for Register, text for Post
};

struct LookupCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> expected;
};

class SdkDeliveryLookup : public SdkLuaTest, public ::testing::WithParamInterface<LookupCase> {};

// The handler is the one registered when the frame delivers, not when the result was posted.
TEST_P(SdkDeliveryLookup, HandlerIsLookedUpAtDelivery) {
    for (const Step& step : GetParam().steps) {
        switch (step.kind) {
            case Step::Register:
                registerRecorder(TYPE_TTAPI_RESULT, step.arg);
                break;
            case Step::Unregister:
                SdkManager::getInstance()->unregisterScriptHandler(TYPE_TTAPI_RESULT);
                break;
            case Step::Post:
                // From another thread, as the Java side does.
                std::thread([&] {
                    SdkManager::getInstance()->onExecuteResult(TYPE_TTAPI_RESULT, step.arg);
                }).join();
                break;
            case Step::Frame:
                frame();
                break;
        }
    }
    EXPECT_EQ(got(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SdkDeliveryLookup,
    ::testing::Values(
        LookupCase{"RegisteredBeforePost",
                   {{Step::Register, "f:"}, {Step::Post, "x"}, {Step::Frame, ""}},
                   {"f:x"}},
        LookupCase{
            "ReplacedBeforeDelivery",
            {{Step::Register, "f:"}, {Step::Post, "x"}, {Step::Register, "g:"}, {Step::Frame, ""}},
            {"g:x"}},
        LookupCase{
            "UnregisteredBeforeDelivery",
            {{Step::Register, "f:"}, {Step::Post, "x"}, {Step::Unregister, ""}, {Step::Frame, ""}},
            {}},
        LookupCase{"RegisteredAfterPostBeforeDelivery",
                   {{Step::Post, "x"}, {Step::Register, "f:"}, {Step::Frame, ""}},
                   {"f:x"}},
        LookupCase{
            "RegisteredAfterDeliveryNeverSeesIt",
            {{Step::Post, "x"}, {Step::Frame, ""}, {Step::Register, "f:"}, {Step::Frame, ""}},
            {}},
        LookupCase{"StaysRegisteredAfterACall",
                   {{Step::Register, "f:"},
                    {Step::Post, "x"},
                    {Step::Frame, ""},
                    {Step::Post, "y"},
                    {Step::Frame, ""}},
                   {"f:x", "f:y"}},
        LookupCase{"PostedDuringNoFrameWaits",
                   {{Step::Register, "f:"}, {Step::Post, "x"}, {Step::Post, "y"}},
                   {}}),
    [](const ::testing::TestParamInfo<LookupCase>& param) { return param.param.name; });

// Types are independent, any int is a type, the text arrives unchanged (bytes, NULs and
// all), and a replaced handler's function reference is freed.
TEST_F(SdkDelivery, TypesAreSeparateAndTextsPassUnchanged) {
    SdkManager* sdk = SdkManager::getInstance();
    EXPECT_EQ(sdk->getScriptHandler(TYPE_TTAPI_RESULT), -1);
    registerRecorder(TYPE_RESULT, "1:");
    registerRecorder(42, "42:");
    registerRecorder(TYPE_AMAP_RESULT, "old:");
    const int old = sdk->getScriptHandler(TYPE_AMAP_RESULT);
    registerRecorder(TYPE_AMAP_RESULT, "3:");
    EXPECT_NE(sdk->getScriptHandler(TYPE_AMAP_RESULT), old);
    EXPECT_FALSE(script().pushHandler(old));

    const std::string odd("caf\xc3\xa9\0z", 7);
    sdk->onExecuteResult(TYPE_AMAP_RESULT, "m");
    sdk->onExecuteResult(TYPE_TTAPI_RESULT, "nobody");
    sdk->onExecuteResult(static_cast<ScriptHandlerType>(42), "q");
    sdk->onExecuteResult(odd);
    frame();
    EXPECT_EQ(got(), (std::vector<std::string>{"3:m", "42:q", "1:" + odd}));
    EXPECT_EQ(lua_gettop(L()), 0);
    EXPECT_EQ(engine::MainLoop::getInstance().getScheduler().pendingFunctionCount(), 0u);
}

// A handler that raises is reported, and the results after it in the same frame still arrive.
TEST_F(SdkDelivery, FailingHandlerDoesNotStopTheFrame) {
    ASSERT_EQ(script().executeString("sdk():registerScriptHandler(function(t) "
                                     "if t == 'bad' then error('boom') end "
                                     "got[#got + 1] = t end, 1)"),
              0);
    SdkManager::getInstance()->onExecuteResult("bad");
    SdkManager::getInstance()->onExecuteResult("good");
    frame();
    EXPECT_EQ(got(), std::vector<std::string>{"good"});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("boom"), std::string::npos);
    EXPECT_EQ(lua_gettop(L()), 0);
}

}  // namespace
