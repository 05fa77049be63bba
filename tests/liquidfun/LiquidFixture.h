#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FaucetPeer.h"
#include "engine/core/MainLoop.h"
#include "engine/core/RefCounted.h"
#include "engine/gl/GlSurface.h"
#include "engine/scene/SceneRunner.h"
#include "gl/GlView.h"
#include "liquidfun/Faucet.h"
#include "liquidfun/Settings.h"

namespace zeltest {

/// A headless view of kWidth x kHeight driven by the scene runner, with a fixed frame delta
/// of 1/30 s; the liquid drawer needs the view's context even when nothing is drawn.
class LiquidFixture : public ViewTest<160, 120> {
protected:
    static constexpr float kFrame = 1.0f / 30.0f;

    LiquidFixture() : ViewTest("liquid") {}

    void setUpView() override {
        lendViewToMainLoop(surface.get(), kFrame);
        engine::SceneRunner::getInstance().install(engine::MainLoop::getInstance());
        std::srand(1);
    }

    void TearDown() override {
        engine::SceneRunner::getInstance().end();
        engine::AutoreleasePool::current().clear();
        takeViewFromMainLoop();
        ViewTest::TearDown();
    }

    /// One frame of a scene as the node runs it: the world step, then `dt` of emission, the
    /// drains and the kill field.
    static void frame(zelframe::Faucet& faucet, float dt = kFrame) {
        faucet.LiquidCenter::Step(&zelframe::settings, false);
        FaucetPeer::stepFaucets(faucet, dt);
    }
};

}  // namespace zeltest
