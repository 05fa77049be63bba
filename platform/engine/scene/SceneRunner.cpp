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

SceneRunner& SceneRunner::getInstance() {
    static SceneRunner* instance = new SceneRunner();
    return *instance;
}

void SceneRunner::runWithScene(Scene* scene) {
    if (scene == nullptr) {
        return;
    }
    if (running_ != nullptr || next_ != nullptr) {
        replaceScene(scene);
        return;
    }
    syncSizes();
    scene->retain();
    running_ = scene;
    running_->onEnter();
}

void SceneRunner::replaceScene(Scene* scene) {
    if (scene == nullptr || scene == next_) {
        return;
    }
    scene->retain();
    if (next_ != nullptr) {
        next_->release();
    }
    next_ = scene;
}

void SceneRunner::applyNextScene() {
    if (next_ == nullptr) {
        return;
    }
    Scene* old = running_;
    running_ = next_;
    next_ = nullptr;
    if (old != nullptr && old != running_) {
        old->onExit();
        old->cleanup();
        old->release();
    } else if (old == running_) {
        old->release();  // the extra reference taken by replaceScene
        return;
    }
    running_->onEnter();
}

void SceneRunner::end() {
    if (next_ != nullptr) {
        next_->release();
        next_ = nullptr;
    }
    if (running_ != nullptr) {
        Scene* old = running_;
        running_ = nullptr;
        old->onExit();
        old->cleanup();
        old->release();
    }
}

void SceneRunner::install(MainLoop& loop) {
    loop_ = &loop;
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
    syncSizes();
    const Size frame = surface->getFrameSize();
    glViewport(0, 0, static_cast<GLsizei>(frame.width), static_cast<GLsizei>(frame.height));
    MatrixStack& stack = MatrixStack::getInstance();
    stack.reset();
    stack.load(MatrixKind::Projection, projectionFor(surface->getDesignSize()));
    glClearColor(clearColor_.r, clearColor_.g, clearColor_.b, clearColor_.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (running_ != nullptr) {
        running_->visit(renderer, Mat4::identity(), 0);
    }
    renderer.render();
    ENGINE_CHECK_GL_ERROR();
    surface->swapBuffers();
}

}  // namespace engine
