#pragma once

// A headless view driven by the scene runner, for the shatter sprite's tests: a scene of
// kWidth x kHeight design units (one pixel each), a fixed frame delta and pictures made in
// memory.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "OpenGlEffect/ensBreakNode.h"
#include "engine/core/MainLoop.h"
#include "engine/core/RefCounted.h"
#include "engine/gl/GlSurface.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneRunner.h"
#include "engine/scene/Texture2D.h"
#include "gl/GlView.h"

namespace zeltest {

/// RGBA of one pixel.
using Pixel = std::vector<int>;

class BreakFixture : public ViewTest<192, 128> {
protected:
    static constexpr float kDelta = 1.0f / 30.0f;
    /// The grey the frame is cleared to; what shows where nothing is drawn.
    static constexpr int kClearGrey = 40;

    BreakFixture() : ViewTest("shatter") {}

    void setUpView() override {
        lendViewToMainLoop(surface.get(), kDelta);
        runner().install(engine::MainLoop::getInstance());
        const float grey = kClearGrey / 255.0f;
        runner().setClearColor({grey, grey, grey, 1.0f});
        scene = engine::Scene::create();
        runner().runWithScene(scene);
        std::srand(7);
    }

    void TearDown() override {
        if (!surface) {
            return;
        }
        runner().end();
        engine::ActionManager::getInstance().removeAllActions();
        engine::AutoreleasePool::current().clear();
        takeViewFromMainLoop();
        ViewTest::TearDown();
    }

    static engine::SceneRunner& runner() { return engine::SceneRunner::getInstance(); }

    /// A width x height picture whose colour at (x, y) (y down from the top row) is `colour`.
    static engine::Texture2D* picture(int width, int height,
                                      const std::function<Pixel(int x, int y)>& colour) {
        std::vector<unsigned char> rgba;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (const int c : colour(x, y)) {
                    rgba.push_back(static_cast<unsigned char>(c));
                }
            }
        }
        return engine::Texture2D::createWithRgba(rgba.data(), width, height);
    }

    /// A smooth opaque gradient: cut lines show as differences, not texture edges.
    static engine::Texture2D* gradient(int width, int height) {
        return picture(width, height, [width, height](int x, int y) {
            return Pixel{40 + 160 * x / width, 40 + 160 * y / height, 120, 255};
        });
    }

    /// A cracked-sprite-to-be showing `texture`, placed with its centre at (cx, cy).
    ens::CbreakSprite* addBreakSprite(engine::Texture2D* texture, float cx, float cy) {
        ens::CbreakSprite* sprite = ens::CbreakSprite::create();
        sprite->initWithTexture(texture);
        sprite->setPosition(cx, cy);
        scene->addChild(sprite);
        return sprite;
    }

    /// Runs frames (actions, then drawing).
    static void frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine::MainLoop::getInstance().mainLoop();
        }
    }

    /// The last frame's pixels, rows top-down.
    std::vector<unsigned char> capture() { return surface->readPixels(); }

    /// The pixel at (x, y), y up from the bottom as in the scene.
    static Pixel at(const std::vector<unsigned char>& rows, int x, int y) {
        return pixelOf(rows, kWidth, kHeight, x, y);
    }

    engine::Scene* scene = nullptr;
};

}  // namespace zeltest
