// Holds the running scene and draws it each frame.
#include "engine/scene/SceneRunner.h"

#include <GLES2/gl2.h>

#include "engine/gl/GlError.h"
#include "engine/gl/GlSurface.h"
#include "engine/gl/MatrixStack.h"
#include "engine/gl/Renderer.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Scene.h"

namespace engine {

// Keeps one running scene and at most one waiting scene, and drives both from the main loop's
// action and draw stages. A replacement is only parked in next; applyNextScene() runs at the start
// of each stage and makes the switch, so asking for a new scene from inside an action or a visit
// does not tear down the scene in use. Both pointers own a reference, which moves from next to
// running on the switch.
SceneRunner& SceneRunner::getInstance() {
    static SceneRunner* instance = new SceneRunner();
    return *instance;
}

void SceneRunner::runWithScene(Scene* scene) {
    if (scene == nullptr) {
        return;
    }
    if (running != nullptr || next != nullptr) {
        replaceScene(scene);
        return;
    }
    syncSizes();
    scene->retain();
    running = scene;
    running->onEnter();
}

void SceneRunner::replaceScene(Scene* scene) {
    if (scene == nullptr || scene == next) {
        return;
    }
    scene->retain();
    if (next != nullptr) {
        next->release();
    }
    next = scene;
}

void SceneRunner::applyNextScene() {
    if (next == nullptr) {
        return;
    }
    Scene* old = running;
    running = next;
    next = nullptr;
    // Leaving comes before entering: the old scene exits, is cleaned up and loses its reference
    // before the new one gets onEnter().
    if (old != nullptr && old != running) {
        old->onExit();
        old->cleanup();
        old->release();
    } else if (old == running) {
        // The same scene was queued while running, so it holds two references for one slot. One is
        // dropped, and onEnter() is skipped because the scene never left.
        old->release();  // the extra reference taken by replaceScene
        return;
    }
    running->onEnter();
}

void SceneRunner::end() {
    if (next != nullptr) {
        next->release();
        next = nullptr;
    }
    if (running != nullptr) {
        Scene* old = running;
        // Cleared first, so code called from onExit() or cleanup() already sees no running scene.
        running = nullptr;
        old->onExit();
        old->cleanup();
        old->release();
    }
}

void SceneRunner::install(MainLoop& loop) {
    installedLoop = &loop;
    loop.setActionStage([this](float dt) { stepActions(dt); });
    loop.setDrawStage([this](float /*dt*/) { drawFrame(); });
    syncSizes();
}

void SceneRunner::stepActions(float dt) {
    applyNextScene();
    ActionManager::getInstance().update(dt);
}

void SceneRunner::syncSizes() {
    GlSurface* surface = loop().getGlSurface();
    if (surface != nullptr) {
        loop().setWinSize(surface->getDesignSize());
        loop().setFrameSize(surface->getFrameSize());
    }
}

Mat4 SceneRunner::projectionFor(const Size& designSize) {
    // With a 960 by 640 design size, the point (480, 320) lands in the middle of the viewport,
    // whatever the frame's pixel size.
    return Mat4::orthographic(0.0f, designSize.width, 0.0f, designSize.height, -1024.0f, 1024.0f);
}

void SceneRunner::drawFrame() {
    applyNextScene();
    Renderer& renderer = Renderer::getInstance();
    renderer.beginFrame();
    GlSurface* surface = loop().getGlSurface();
    if (surface == nullptr || !surface->makeCurrent()) {
        return;
    }
    // Repeated each frame so that a resized view reaches the loop before the scene is visited.
    syncSizes();
    const Size frame = surface->getFrameSize();
    glViewport(0, 0, static_cast<GLsizei>(frame.width), static_cast<GLsizei>(frame.height));
    MatrixStack& stack = MatrixStack::getInstance();
    stack.reset();
    stack.load(MatrixKind::Projection, projectionFor(surface->getDesignSize()));
    glClearColor(clearColor.r, clearColor.g, clearColor.b, clearColor.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (running != nullptr) {
        // The scene is the root, so it starts from the identity and inherits no dirty flags.
        // Sprites only queue commands here; their GL calls happen in render().
        running->visit(renderer, Mat4::identity(), 0);
    }
    renderer.render();
    ENGINE_CHECK_GL_ERROR();
    surface->swapBuffers();
}

}  // namespace engine
