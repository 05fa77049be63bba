// Ordered jobs on helper threads: each job runs once, its owner sees what it wrote, helpers
// stay within reach of the owner, one thread runs everything in order on the owner's thread,
// and stopping early leaves nothing running.
#include "engine/script/OrderedWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using engine::OrderedWork;

// Whatever the thread and job counts, every job runs exactly once and waitFor(i) returns with
// job i's writes visible (plain writes: ThreadSanitizer checks the hand-over).
TEST(OrderedWork, EachJobRunsOnceAndItsResultIsSeen) {
    for (unsigned threads : {0u, 1u, 2u, 4u, 16u}) {
        for (size_t count : {size_t{0}, size_t{1}, size_t{2}, size_t{1000}}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, " << count << " jobs");
            std::vector<size_t> results(count, 0);
            std::vector<std::atomic<int>> runs(count);
            {
                OrderedWork work(threads);
                work.start(std::vector<uint64_t>(count, 1), 7, [&](size_t i) {
                    results[i] = i * i + 1;
                    runs[i].fetch_add(1);
                });
                EXPECT_LE(work.helpers(), threads > 1 ? threads - 1 : 0);
                for (size_t i = 0; i < count; ++i) {
                    work.waitFor(i);
                    ASSERT_EQ(results[i], i * i + 1);
                }
            }
            for (size_t i = 0; i < count; ++i) {
                EXPECT_EQ(runs[i].load(), 1) << i;
            }
        }
    }
}

// With one thread the owner runs every job itself, in order, only as far as it has waited.
TEST(OrderedWork, OneThreadRunsJobsInOrderOnTheOwner) {
    std::vector<size_t> order;
    std::vector<std::thread::id> ranOn;
    OrderedWork work(1);
    work.start(std::vector<uint64_t>(10, 1), 100, [&](size_t i) {
        order.push_back(i);
        ranOn.push_back(std::this_thread::get_id());
    });
    EXPECT_EQ(work.helpers(), 0u);
    EXPECT_TRUE(order.empty()) << "nothing runs before it is waited for";
    work.waitFor(4);
    EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4}));
    work.waitFor(2);
    EXPECT_EQ(order.size(), 5u) << "a job already done is not run again";
    work.waitFor(9);
    EXPECT_EQ(order.size(), 10u);
    for (const std::thread::id id : ranOn) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
}

// Stopped after the first result: no job is running once the destructor returns, none ran
// twice, and the owner's waited-for job was among those that ran. Helpers whose jobs never
// came stop too.
TEST(OrderedWork, StoppingEarlyLeavesNothingRunning) {
    for (unsigned threads : {2u, 4u, 8u}) {
        SCOPED_TRACE(threads);
        std::atomic<int> running{0};
        std::vector<std::atomic<int>> runs(5000);
        {
            OrderedWork work(threads);
            work.start(std::vector<uint64_t>(runs.size(), 1), runs.size(), [&](size_t i) {
                running.fetch_add(1);
                runs[i].fetch_add(1);
                running.fetch_sub(1);
            });
            work.waitFor(0);
        }
        EXPECT_EQ(running.load(), 0);
        EXPECT_EQ(runs[0].load(), 1);
        for (const std::atomic<int>& count : runs) {
            ASSERT_LE(count.load(), 1);
        }
        OrderedWork neverStarted(threads);
        EXPECT_LE(neverStarted.helpers(), threads - 1);
    }
}

// No job starts beyond the owner's reach: from the job the owner waits for up to the one
// starting, the weights never pass maxAhead, unless the one starting is the owner's own (a
// job heavier than the reach). Weights vary, one of them above the reach.
TEST(OrderedWork, HelpersStayWithinReachOfTheOwner) {
    constexpr uint64_t kReach = 40;
    std::vector<uint64_t> weights(3000);
    for (size_t i = 0; i < weights.size(); ++i) {
        weights[i] = i == 1500 ? 55 : 1 + (i * 7) % 9;
    }
    std::vector<uint64_t> before(weights.size() + 1, 0);
    for (size_t i = 0; i < weights.size(); ++i) {
        before[i + 1] = before[i] + weights[i];
    }
    for (unsigned threads : {2u, 4u, 8u}) {
        SCOPED_TRACE(threads);
        std::atomic<size_t> ownerAt{0};  // set before each waitFor: never past the owner
        std::atomic<bool> overreached{false};
        OrderedWork work(threads);
        work.start(weights, kReach, [&](size_t i) {
            const size_t from = ownerAt.load();
            if (i > from && before[i + 1] - before[from] > kReach) {
                overreached.store(true);
            }
        });
        for (size_t i = 0; i < weights.size(); ++i) {
            ownerAt.store(i);
            work.waitFor(i);
        }
        EXPECT_FALSE(overreached.load());
    }
}
