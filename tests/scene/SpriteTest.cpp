// Tests of sprites drawn on the headless view.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/MainLoop.h"
#include "engine/files/FileSearch.h"
#include "engine/gl/GlSurface.h"
#include "engine/gl/PngImage.h"
#include "engine/gl/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneRunner.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Texture2D.h"
#include "gl/GlView.h"

namespace {

using engine::PngImage;
using Pixel = std::vector<int>;

const Pixel kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kGrey{40, 40, 40, 255};

// A 200x100 design on a 400x200 frame, with the scene runner driving the main loop.
class SpriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        surface.reset(engine::GlSurface::create("sprites", 0, 0, 200, 100, 2.0f));
        if (!surface) {
            GTEST_SKIP() << "EGL could not be initialised: no headless GL context here";
        }
        dir = ::testing::TempDir() + "sprite_test_" + std::to_string(::getpid()) + "/";
        ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
        engine::FileSearch::getInstance().setSearchPaths({dir});
        writeQuadrants(dir + "quadrants.png");
        engine::MainLoop& loop = engine::MainLoop::getInstance();
        loop.setGlSurface(surface.get());
        runner().install(loop);
        runner().setClearColor({40 / 255.0f, 40 / 255.0f, 40 / 255.0f, 1});
    }

    void TearDown() override {
        runner().end();
        engine::MainLoop::getInstance().setGlSurface(nullptr);
        engine::AutoreleasePool::current().clear();
        if (!dir.empty()) {
            std::remove((dir + "quadrants.png").c_str());
            std::remove((dir + "frame.png").c_str());
            std::remove(dir.c_str());
        }
    }

    static engine::SceneRunner& runner() { return engine::SceneRunner::getInstance(); }

    // 20x10 picture: top-left red, top-right green, bottom-left blue, bottom-right white.
    static void writeQuadrants(const std::string& path) {
        PngImage image;
        image.width = 20;
        image.height = 10;
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 20; ++x) {
                const Pixel& p = y < 5 ? (x < 10 ? kRed : kGreen) : (x < 10 ? kBlue : kWhite);
                for (int c = 0; c < 4; ++c) {
                    image.rgba.push_back(static_cast<unsigned char>(p[static_cast<size_t>(c)]));
                }
            }
        }
        ASSERT_TRUE(image.writeFile(path));
    }

    // Pixel of the captured frame at frame coordinates (x right, y down from the top).
    static Pixel at(const PngImage& image, int x, int y) {
        const size_t i =
            (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) *
            4;
        return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]};
    }

    PngImage frame() {
        const std::string path = dir + "frame.png";
        EXPECT_TRUE(surface->captureToPng(path));
        PngImage image;
        EXPECT_TRUE(PngImage::readFile(path, image));
        return image;
    }

    std::unique_ptr<engine::GlSurface> surface;
    std::string dir;
};

// A PNG sprite, scaled and placed in design units, shows upright in the captured frame.
TEST_F(SpriteTest, PngSpriteShowsUprightInCapture) {
    engine::Scene* scene = engine::Scene::create();
    engine::Sprite* sprite = engine::Sprite::create("quadrants.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getTexture()->getWidth(), 20);
    EXPECT_EQ(sprite->getContentSize().height, 10);
    sprite->setScale(2.0f);
    sprite->setPosition(50, 50);  // covers design (30..70, 40..60): frame (60..140, 80..120)
    scene->addChild(sprite);
    runner().runWithScene(scene);
    EXPECT_EQ(engine::MainLoop::getInstance().getWinSize().width, 200);
    EXPECT_EQ(scene->getContentSize().width, 200);
    engine::MainLoop::getInstance().mainLoop();

    EXPECT_EQ(engine::Renderer::getInstance().getDrawnBatches(), 1u);
    EXPECT_EQ(engine::Renderer::getInstance().getDrawnVertices(), 4u);
    const PngImage image = frame();
    ASSERT_EQ(image.width, 400);
    ASSERT_EQ(image.height, 200);
    const std::vector<zeltest::ExpectedPixel> expected = {
        {70, 90, kRed},   {130, 90, kGreen}, {70, 110, kBlue}, {130, 110, kWhite},  // quadrants
        {55, 100, kGrey}, {145, 100, kGrey}, {100, 75, kGrey}, {100, 125, kGrey},   // around them
    };
    zeltest::expectPixels([&image](int x, int y) { return at(image, x, y); }, expected);
}

// Global Z decides which of two overlapping sprites is on top; opacity and tint apply.
TEST_F(SpriteTest, GlobalZOrderAndOpacity) {
    engine::Scene* scene = engine::Scene::create();
    engine::Sprite* below = engine::Sprite::create("quadrants.png");
    engine::Sprite* above = engine::Sprite::create("quadrants.png");
    below->setPosition(100, 50);
    above->setPosition(105, 50);  // shifted right by half a quadrant
    above->setColor({255, 0, 0});
    below->setGlobalZOrder(2);  // added first, but drawn last
    scene->addChild(below);
    scene->addChild(above);
    runner().runWithScene(scene);
    engine::MainLoop::getInstance().mainLoop();
    PngImage image = frame();
    // Design x 101..104 is below's green and above's red-tinted red: below wins.
    EXPECT_EQ(at(image, 205, 95), kGreen);
    // Design x 111..114 is only the upper one: its white quadrant tinted red.
    EXPECT_EQ(at(image, 225, 105), kRed);

    below->setOpacity(0);
    engine::MainLoop::getInstance().mainLoop();
    image = frame();
    EXPECT_EQ(at(image, 205, 95), kRed);  // above's red quadrant, tinted red
    EXPECT_EQ(engine::Renderer::getInstance().getDrawnBatches(), 1u);
}

// replaceScene switches on the next frame: the old scene exits, the new one enters.
TEST_F(SpriteTest, ReplaceSceneSwitchesNextFrame) {
    engine::Scene* first = engine::Scene::create();
    engine::Scene* second = engine::Scene::create();
    runner().runWithScene(first);
    EXPECT_EQ(runner().getRunningScene(), first);
    EXPECT_TRUE(first->isRunning());
    second->retain();
    runner().replaceScene(second);
    EXPECT_EQ(runner().getRunningScene(), first);
    engine::MainLoop::getInstance().mainLoop();
    EXPECT_EQ(runner().getRunningScene(), second);
    EXPECT_TRUE(second->isRunning());
    EXPECT_EQ(second->getReferenceCount(), 2u);  // ours and the runner's
    runner().end();
    EXPECT_FALSE(second->isRunning());
    EXPECT_EQ(second->getReferenceCount(), 1u);
    second->release();
}

// Missing or broken pictures give no sprite and a log line naming the file.
TEST_F(SpriteTest, BadPictureGivesNoSprite) {
    std::FILE* f = std::fopen((dir + "frame.png").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a png", f);
    std::fclose(f);
    std::vector<std::string> lines;
    engine::setLogSink([&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(engine::Sprite::create("missing.png"), nullptr);
    EXPECT_EQ(engine::Sprite::create("frame.png"), nullptr);
    engine::setLogSink(nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Texture2D: missing.png not found");
    EXPECT_NE(lines[1].find("cannot decode " + dir + "frame.png"), std::string::npos);
}

}  // namespace
