// Tests of the main loop's frames, pause, stop, delta and quit.
#include "engine/core/MainLoop.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/RefCounted.h"

namespace {

using engine::MainLoop;

class Tracked : public engine::RefCounted {
public:
    explicit Tracked(std::string& events) : log(events) {}
    ~Tracked() override { log += "freed;"; }

private:
    std::string& log;
};

// One frame runs the queue, the callbacks, the actions, the drawing, then drains the pool.
TEST(MainLoop, FrameOrder) {
    MainLoop loop;
    std::string log;
    int target = 0;
    loop.getScheduler().schedule([&](float) { log += "callback;"; }, &target);
    loop.setActionStage([&](float) { log += "actions;"; });
    loop.setDrawStage([&](float) { log += "draw;"; });
    loop.getScheduler().performFunctionInMainThread([&] {
        log += "queue;";
        (new Tracked(log))->autorelease();
    });
    loop.mainLoop();
    EXPECT_EQ(log, "queue;callback;actions;draw;freed;");
    EXPECT_EQ(loop.getFrameCount(), 1u);
}

// Paused: drawing and the queue go on, callbacks and actions wait; stopped: nothing runs.
TEST(MainLoop, PauseAndStop) {
    MainLoop loop;
    std::string log;
    int target = 0;
    loop.getScheduler().schedule([&](float) { log += "c"; }, &target);
    loop.setActionStage([&](float) { log += "a"; });
    loop.setDrawStage([&](float) { log += "d"; });

    loop.pause();
    loop.getScheduler().performFunctionInMainThread([&] { log += "q"; });
    loop.mainLoop();
    EXPECT_EQ(log, "qd");

    loop.stopAnimation();
    loop.mainLoop();
    EXPECT_EQ(log, "qd");
    EXPECT_EQ(loop.getFrameCount(), 1u);

    loop.resume();
    loop.startAnimation();
    loop.mainLoop();
    EXPECT_EQ(log, "qdcad");
}

// A fixed step replaces wall time; after a resume the first wall-time delta is zero.
TEST(MainLoop, DeltaTime) {
    MainLoop loop;
    loop.setFixedDeltaTime(0.05f);
    loop.mainLoop();
    EXPECT_FLOAT_EQ(loop.getDeltaTime(), 0.05f);
    loop.setFixedDeltaTime(0.0f);
    loop.pause();
    loop.resume();
    loop.mainLoop();
    EXPECT_FLOAT_EQ(loop.getDeltaTime(), 0.0f);
    loop.mainLoop();
    EXPECT_GE(loop.getDeltaTime(), 0.0f);
}

// quit() records the exit code for the host.
TEST(MainLoop, QuitRecordsExitCode) {
    MainLoop loop;
    EXPECT_FALSE(loop.isQuitRequested());
    loop.quit(3);
    EXPECT_TRUE(loop.isQuitRequested());
    EXPECT_EQ(loop.getExitCode(), 3);
}

}  // namespace
