// Reachability checks on their worker: answers on the main thread, kept for later asks.
#include "engine/network/Reachability.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "http/HttpFixture.h"
#include "http/ServerProcess.h"

namespace {

// Names resolve, a port must also accept a connection; malformed targets are unreachable.
TEST(Reachability, AnswersOnTheMainThread) {
    zeltest::ServerProcess server;
    ASSERT_NE(server.port(), 0);
    zeltest::MainQueue queue;
    engine::Reachability reachability(queue.poster());
    const std::thread::id main = std::this_thread::get_id();
    struct Case {
        std::string target;
        bool reachable;
    };
    const Case cases[] = {
        {"127.0.0.1:" + std::to_string(server.port()), true},
        {"localhost", true},
        {"127.0.0.1", true},
        {"127.0.0.1:1", false},
        {"no-such-host.invalid", false},
        {"127.0.0.1:0", false},
        {"127.0.0.1:http", false},
        {"[::1", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        std::optional<bool> answer;
        reachability.check(c.target, [&](bool ok) {
            EXPECT_EQ(std::this_thread::get_id(), main);
            answer = ok;
        });
        EXPECT_FALSE(answer.has_value());
        ASSERT_TRUE(queue.pumpUntil([&] { return answer.has_value(); }, 15.0));
        EXPECT_EQ(*answer, c.reachable);
        EXPECT_EQ(reachability.lastAnswer(c.target), c.reachable);
    }
    EXPECT_FALSE(reachability.lastAnswer("never.asked").has_value());
}

// Asking without a callback every frame queues one check per target at a time.
TEST(Reachability, PlainAsksDoNotPileUp) {
    zeltest::MainQueue queue;
    std::atomic<int> posted{0};
    const engine::Reachability::Post post = queue.poster();
    engine::Reachability reachability([&](std::function<void()> fn) {
        ++posted;
        post(std::move(fn));
    });
    int answered = 0;
    for (int i = 0; i < 50; ++i) {
        reachability.check("localhost", nullptr);
    }
    reachability.check("localhost", [&](bool) { ++answered; });
    ASSERT_TRUE(queue.pumpUntil([&] { return answered == 1; }));
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(reachability.lastAnswer("localhost"), true);
    reachability.check("localhost", nullptr);  // nothing on its way any more: checked again
    // The worker checks in order, so once a later check answers, any extra one of the plain
    // asks would have been posted before it.
    reachability.check("localhost", [&](bool) { ++answered; });
    ASSERT_TRUE(queue.pumpUntil([&] { return answered == 2; }));
    EXPECT_EQ(posted, 4);
}

// Answers still queued when the checker goes away are dropped, not delivered.
TEST(Reachability, NothingAfterDestruction) {
    zeltest::MainQueue queue;
    int calls = 0;
    {
        engine::Reachability reachability(queue.poster());
        for (int i = 0; i < 3; ++i) {
            reachability.check("localhost", [&](bool) { ++calls; });
        }
        ASSERT_TRUE(queue.waitForPending(1));  // an answer waits in the queue
    }
    queue.pump();
    EXPECT_EQ(calls, 0);
}

}  // namespace
