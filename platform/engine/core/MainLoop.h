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
    void setAnimationInterval(double seconds) { animationInterval = seconds; }
    /// Seconds between frames the host aims for.
    double getAnimationInterval() const { return animationInterval; }

    /// Starts the frame loop; the first frame after a start has a delta of zero.
    void startAnimation();
    /// Stops the frame loop: mainLoop() does nothing until started again.
    void stopAnimation();
    /// Whether the frame loop runs.
    bool isAnimating() const { return animating; }

    /// Suspends per-frame callbacks (drawing and the main-thread queue go on).
    void pause() { paused = true; }
    /// Lets per-frame callbacks run again; the first frame after has a delta of zero.
    void resume();
    /// Whether per-frame callbacks are suspended.
    bool isPaused() const { return paused; }

    /// Uses `seconds` as every frame's delta instead of wall time; 0 returns to wall time.
    void setFixedDeltaTime(float seconds) { fixedDelta = seconds; }
    /// The delta of the current frame in seconds.
    float getDeltaTime() const { return deltaTime; }
    /// Frames run since the start of the process; during a frame, that frame included.
    uint64_t getFrameCount() const { return frameCount; }

    /// Per-frame callbacks and the main-thread queue.
    Scheduler& getScheduler() { return scheduler; }
    /// Named custom events.
    CustomEvents& getEventDispatcher() { return events; }

    /// Work run every frame after the callbacks, in order (actions, then drawing).
    using Stage = std::function<void(float dt)>;
    /// Sets the action step of every frame (run while not paused).
    void setActionStage(Stage stage) { actionStage = std::move(stage); }
    /// Sets the drawing of every frame (run while paused too).
    void setDrawStage(Stage stage) { drawStage = std::move(stage); }

    /// The GL view, or null before one is made.
    GlSurface* getGlSurface() const { return glSurface; }
    /// Makes `surface` the GL view (not owned).
    void setGlSurface(GlSurface* surface) { glSurface = surface; }

    /// Window size in design units.
    Size getWinSize() const { return winSize; }
    /// Sets the window size in design units.
    void setWinSize(Size size) { winSize = size; }
    /// Frame size in device pixels.
    Size getFrameSize() const { return frameSize; }
    /// Sets the frame size in device pixels.
    void setFrameSize(Size size) { frameSize = size; }

    /// Whether the screen has a notch (a setting scripts may change).
    bool hasNotchInScreen() const { return notch; }
    /// Sets the notch flag.
    void setNotchInScreen(bool value) { notch = value; }
    /// The notch size.
    Size getNotchSize() const { return notchSize; }
    /// Sets the notch size.
    void setNotchSize(Size size) { notchSize = size; }

    /// Asks the host to end after the current frame with `code`.
    void quit(int code);
    /// Whether a quit was asked for.
    bool isQuitRequested() const { return quitRequested; }
    /// The exit code given to quit().
    int getExitCode() const { return exitCode; }

private:
    using Clock = std::chrono::steady_clock;

    double animationInterval = 1.0 / 60.0;
    bool animating = true;
    bool paused = false;
    bool resetClock = true;
    float fixedDelta = 0.0f;
    float deltaTime = 0.0f;
    uint64_t frameCount = 0;
    Clock::time_point lastFrame;
    Scheduler scheduler;
    CustomEvents events;
    Stage actionStage;
    Stage drawStage;
    GlSurface* glSurface = nullptr;
    Size winSize;
    Size frameSize;
    bool notch = false;
    Size notchSize;
    bool quitRequested = false;
    int exitCode = 0;

    void computeDeltaTime();
};

}  // namespace engine
