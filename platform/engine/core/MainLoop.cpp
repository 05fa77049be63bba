// The main loop: one frame after another, pause, resume and quit.
#include "engine/core/MainLoop.h"

#include "engine/core/RefCounted.h"

namespace engine {

MainLoop& MainLoop::getInstance() {
    static MainLoop instance;
    return instance;
}

MainLoop::MainLoop() = default;

void MainLoop::startAnimation() {
    animating_ = true;
    resetClock_ = true;
}

void MainLoop::stopAnimation() { animating_ = false; }

void MainLoop::resume() {
    paused_ = false;
    resetClock_ = true;
}

void MainLoop::quit(int code) {
    quitRequested_ = true;
    exitCode_ = code;
}

void MainLoop::computeDeltaTime() {
    const Clock::time_point now = Clock::now();
    if (fixedDelta_ > 0.0f) {
        deltaTime_ = fixedDelta_;
    } else if (resetClock_) {
        deltaTime_ = 0.0f;
    } else {
        deltaTime_ = std::chrono::duration<float>(now - lastFrame_).count();
        if (deltaTime_ < 0.0f) {
            deltaTime_ = 0.0f;
        }
    }
    resetClock_ = false;
    lastFrame_ = now;
}

void MainLoop::mainLoop() {
    if (!animating_) {
        return;
    }
    // Counted first: what runs in frame N (the host's frame N, while in the foreground)
    // sees N.
    ++frameCount_;
    computeDeltaTime();
    scheduler_.runFunctionsInMainThread();
    if (!paused_) {
        scheduler_.update(deltaTime_);
        if (actionStage_) {
            actionStage_(deltaTime_);
        }
    }
    if (drawStage_) {
        drawStage_(deltaTime_);
    }
    AutoreleasePool::current().clear();
}

}  // namespace engine
