#pragma once

#include "engine/core/MainLoop.h"
#include "engine/gl/Mat4.h"
#include "engine/gl/Types.h"

namespace engine {

class Scene;

/// Holds the running scene and draws it every frame into the main loop's GL view.
class SceneRunner {
public:
    /// The runner of the process (never destroyed).
    static SceneRunner& getInstance();

    SceneRunner() = default;
    SceneRunner(const SceneRunner&) = delete;
    SceneRunner& operator=(const SceneRunner&) = delete;

    /// Starts `scene` (retained) at once when none runs; otherwise same as replaceScene().
    void runWithScene(Scene* scene);
    /// Switches to `scene` (retained) at the start of the next frame stage; the old scene
    /// leaves (onExit, cleanup) and is released.
    void replaceScene(Scene* scene);
    /// The scene being drawn, or null.
    Scene* getRunningScene() const { return running; }
    /// The scene waiting to replace the running one, or null.
    Scene* getNextScene() const { return next; }
    /// Ends the running and the waiting scene.
    void end();

    /// Makes `loop` drive this runner: its action stage steps the action manager, its draw
    /// stage calls drawFrame().
    void install(MainLoop& loop = MainLoop::getInstance());
    /// The action stage: switches scene if one waits, then steps every action by `dt`.
    void stepActions(float dt);
    /// The draw stage: switches scene if one waits; then, when the loop has a GL view that
    /// can be made current, resets the draw statistics, clears, visits the running scene,
    /// renders the queue and swaps. The view's design size becomes the loop's window size.
    void drawFrame();

    /// Colour the frame is cleared to (opaque black by default).
    void setClearColor(const Color4F& color) { clearColor = color; }
    /// Colour the frame is cleared to.
    const Color4F& getClearColor() const { return clearColor; }
    /// The 2-D projection for a design size: orthographic, origin bottom-left, one unit per
    /// design unit, z in [-1024, 1024].
    static Mat4 projectionFor(const Size& designSize);

private:
    MainLoop* installedLoop = nullptr;
    Scene* running = nullptr;
    Scene* next = nullptr;
    Color4F clearColor{0.0f, 0.0f, 0.0f, 1.0f};

    MainLoop& loop() const {
        return installedLoop != nullptr ? *installedLoop : MainLoop::getInstance();
    }
    void applyNextScene();
    void syncSizes();
};

}  // namespace engine
