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
    animating = true;
    resetClock = true;
}

void MainLoop::stopAnimation() {
    animating = false;
}

void MainLoop::resume() {
    paused = false;
    resetClock = true;
}

void MainLoop::quit(int code) {
    quitRequested = true;
    exitCode = code;
}

void MainLoop::computeDeltaTime() {
    const Clock::time_point now = Clock::now();
    if (fixedDelta > 0.0f) {
        deltaTime = fixedDelta;
    } else if (resetClock) {
        deltaTime = 0.0f;
    } else {
        deltaTime = std::chrono::duration<float>(now - lastFrame).count();
        if (deltaTime < 0.0f) {
            deltaTime = 0.0f;
        }
    }
    resetClock = false;
    lastFrame = now;
}

void MainLoop::mainLoop() {
    if (!animating) {
        return;
    }
    // Counted first: what runs in frame N (the host's frame N, while in the foreground)
    // sees N.
    ++frameCount;
    computeDeltaTime();
    scheduler.runFunctionsInMainThread();
    if (!paused) {
        scheduler.update(deltaTime);
        if (actionStage) {
            actionStage(deltaTime);
        }
    }
    if (drawStage) {
        drawStage(deltaTime);
    }
    AutoreleasePool::current().clear();
}

}  // namespace engine
