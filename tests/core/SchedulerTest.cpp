// Tests of the scheduler's order, intervals, pauses and posted work.
#include "engine/core/Scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using engine::Scheduler;

// Callbacks run by priority, lowest first, and in scheduling order within a priority.
TEST(Scheduler, RunsByPriorityThenSchedulingOrder) {
    Scheduler scheduler;
    std::string order;
    int targets[3] = {};
    scheduler.schedule([&](float) { order += "b"; }, &targets[0], 0.0f, 5);
    scheduler.schedule([&](float) { order += "a"; }, &targets[1], 0.0f, -1);
    scheduler.schedule([&](float) { order += "c"; }, &targets[2], 0.0f, 5);
    scheduler.schedule([&](float) { order += "z"; }, &targets[0], 0.0f, 0);
    scheduler.update(0.1f);
    EXPECT_EQ(order, "azbc");
}

// An interval callback fires once its accumulated time reaches the interval, with that time.
TEST(Scheduler, IntervalAccumulatesFrames) {
    Scheduler scheduler;
    std::vector<float> calls;
    int target = 0;
    scheduler.schedule([&](float dt) { calls.push_back(dt); }, &target, 0.5f);
    for (int i = 0; i < 6; ++i) {
        scheduler.update(0.25f);
    }
    ASSERT_EQ(calls.size(), 3u);
    for (float dt : calls) {
        EXPECT_FLOAT_EQ(dt, 0.5f);
    }
}

// A paused target's callbacks neither run nor count time; resuming lets them go on.
TEST(Scheduler, PausedTargetSkipsAndKeepsItsClock) {
    Scheduler scheduler;
    int target = 0;
    int other = 0;
    int calls = 0;
    int otherCalls = 0;
    scheduler.schedule([&](float) { ++calls; }, &target, 1.0f);
    scheduler.schedule([&](float) { ++otherCalls; }, &other);
    scheduler.update(0.75f);
    scheduler.pauseTarget(&target);
    EXPECT_TRUE(scheduler.isTargetPaused(&target));
    scheduler.update(5.0f);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(otherCalls, 2);
    scheduler.resumeTarget(&target);
    scheduler.update(0.25f);
    EXPECT_EQ(calls, 1);

    // Scheduling a target as paused holds it until resumed.
    int late = 0;
    int lateCalls = 0;
    scheduler.schedule([&](float) { ++lateCalls; }, &late, 0.0f, 0, true);
    scheduler.update(0.1f);
    EXPECT_EQ(lateCalls, 0);
    scheduler.resumeTarget(&late);
    scheduler.update(0.1f);
    EXPECT_EQ(lateCalls, 1);
}

// Unscheduling inside a callback stops that callback and later ones in the same frame;
// a callback scheduled inside another first runs on the next frame.
TEST(Scheduler, ChangesDuringUpdate) {
    Scheduler scheduler;
    int target = 0;
    std::string order;
    Scheduler::Id self = 0;
    Scheduler::Id later = 0;
    self = scheduler.schedule(
        [&](float) {
            order += "s";
            scheduler.unschedule(self);
            scheduler.unschedule(later);
            scheduler.schedule([&](float) { order += "n"; }, &target);
        },
        &target);
    later = scheduler.schedule([&](float) { order += "l"; }, &target);
    scheduler.update(0.1f);
    EXPECT_EQ(order, "s");
    EXPECT_FALSE(scheduler.isScheduled(self));
    EXPECT_FALSE(scheduler.isScheduled(later));
    scheduler.update(0.1f);
    EXPECT_EQ(order, "sn");

    scheduler.unscheduleAllForTarget(&target);
    scheduler.update(0.1f);
    EXPECT_EQ(order, "sn");
}

// Functions posted from many threads all run, each thread's in its posting order.
TEST(Scheduler, MainThreadQueueFromManyThreads) {
    Scheduler scheduler;
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                scheduler.performFunctionInMainThread(
                    [&seen, t, i] { seen[static_cast<size_t>(t)].push_back(i); });
            }
        });
    }
    // Drain while the producers run, as frames would.
    for (;;) {
        scheduler.runFunctionsInMainThread();
        bool allDone = true;
        for (size_t t = 0; t < seen.size(); ++t) {
            allDone = allDone && seen[t].size() == static_cast<size_t>(kPerThread);
        }
        if (allDone) {
            break;
        }
    }
    for (auto& thread : threads) {
        thread.join();
    }
    scheduler.runFunctionsInMainThread();
    for (int t = 0; t < kThreads; ++t) {
        const auto& values = seen[static_cast<size_t>(t)];
        ASSERT_EQ(values.size(), static_cast<size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i) {
            ASSERT_EQ(values[static_cast<size_t>(i)], i);
        }
    }
}

// Work posted while the queue runs waits for the next run.
TEST(Scheduler, FunctionPostedDuringRunWaitsForNextFrame) {
    Scheduler scheduler;
    int runs = 0;
    scheduler.performFunctionInMainThread([&] {
        ++runs;
        scheduler.performFunctionInMainThread([&] { ++runs; });
    });
    scheduler.runFunctionsInMainThread();
    EXPECT_EQ(runs, 1);
    scheduler.runFunctionsInMainThread();
    EXPECT_EQ(runs, 2);
}

}  // namespace
