#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "engine/core/CustomEvents.h"
#include "engine/core/Scheduler.h"

namespace engine {

class GlSurface;

/// Width and height in design units or pixels.
struct Size {
    float width = 0.0f;
    float height = 0.0f;
};

/// The main-loop controller: drives one frame per mainLoop() call on the main thread.
class MainLoop {
public:
    /// The process's one main loop, created on first use.
    static MainLoop& getInstance();

    MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    /// One frame: main-thread queue, per-frame callbacks, frame stages, draw, pool drain.
    /// Does nothing while the frame loop is stopped.
    void mainLoop();

    /// Seconds between frames the host aims for.
    void setAnimationInterval(double seconds) { animationInterval_ = seconds; }
    /// Seconds between frames the host aims for.
    double getAnimationInterval() const { return animationInterval_; }

    /// Starts the frame loop; the first frame after a start has a delta of zero.
    void startAnimation();
    /// Stops the frame loop: mainLoop() does nothing until started again.
    void stopAnimation();
    /// Whether the frame loop runs.
    bool isAnimating() const { return animating_; }

    /// Suspends per-frame callbacks (drawing and the main-thread queue go on).
    void pause() { paused_ = true; }
    /// Lets per-frame callbacks run again; the first frame after has a delta of zero.
    void resume();
    /// Whether per-frame callbacks are suspended.
    bool isPaused() const { return paused_; }

    /// Uses `seconds` as every frame's delta instead of wall time; 0 returns to wall time.
    void setFixedDeltaTime(float seconds) { fixedDelta_ = seconds; }
    /// The delta of the current frame in seconds.
    float getDeltaTime() const { return deltaTime_; }
    /// Frames run since the start of the process; during a frame, that frame included.
    uint64_t getFrameCount() const { return frameCount_; }

    /// Per-frame callbacks and the main-thread queue.
    Scheduler& getScheduler() { return scheduler_; }
    /// Named custom events.
    CustomEvents& getEventDispatcher() { return events_; }

    /// Work run every frame after the callbacks, in order (actions, then drawing).
    using Stage = std::function<void(float dt)>;
    /// Sets the action step of every frame (run while not paused).
    void setActionStage(Stage stage) { actionStage_ = std::move(stage); }
    /// Sets the drawing of every frame (run while paused too).
    void setDrawStage(Stage stage) { drawStage_ = std::move(stage); }

    /// The GL view, or null before one is made.
    GlSurface* getGlSurface() const { return glSurface_; }
    /// Makes `surface` the GL view (not owned).
    void setGlSurface(GlSurface* surface) { glSurface_ = surface; }

    /// Window size in design units.
    Size getWinSize() const { return winSize_; }
    /// Sets the window size in design units.
    void setWinSize(Size size) { winSize_ = size; }
    /// Frame size in device pixels.
    Size getFrameSize() const { return frameSize_; }
    /// Sets the frame size in device pixels.
    void setFrameSize(Size size) { frameSize_ = size; }

    /// Whether the screen has a notch (a setting scripts may change).
    bool hasNotchInScreen() const { return notch_; }
    /// Sets the notch flag.
    void setNotchInScreen(bool notch) { notch_ = notch; }
    /// The notch size.
    Size getNotchSize() const { return notchSize_; }
    /// Sets the notch size.
    void setNotchSize(Size size) { notchSize_ = size; }

    /// Asks the host to end after the current frame with `code`.
    void quit(int code);
    /// Whether a quit was asked for.
    bool isQuitRequested() const { return quitRequested_; }
    /// The exit code given to quit().
    int getExitCode() const { return exitCode_; }

private:
    using Clock = std::chrono::steady_clock;

    double animationInterval_ = 1.0 / 60.0;
    bool animating_ = true;
    bool paused_ = false;
    bool resetClock_ = true;
    float fixedDelta_ = 0.0f;
    float deltaTime_ = 0.0f;
    uint64_t frameCount_ = 0;
    Clock::time_point lastFrame_;
    Scheduler scheduler_;
    CustomEvents events_;
    Stage actionStage_;
    Stage drawStage_;
    GlSurface* glSurface_ = nullptr;
    Size winSize_;
    Size frameSize_;
    bool notch_ = false;
    Size notchSize_;
    bool quitRequested_ = false;
    int exitCode_ = 0;

    void computeDeltaTime();
};

}  // namespace engine
