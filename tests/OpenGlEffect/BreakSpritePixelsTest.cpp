// What the shatter sprite puts on screen: the same picture as a plain sprite while whole or
// cracked in place, an invisible ring outside the picture, crack lines, and nothing after
// the fall.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstdlib>
#include <vector>

#include "BreakFixture.h"
#include "BreakPeer.h"
#include "engine/scene/Sprite.h"

namespace {

using ens::CbreakSprite;
using ens::breakEffect::CfallOffAction;
using zeltest::BreakFixture;
using zeltest::Pixel;

class BreakSpritePixelsTest : public BreakFixture {
protected:
    static constexpr int kPicture = 48;
    // The plain sprite's picture is centred at (40, 64), the shatter sprite's at (136, 64),
    // with room for the ring of cells around it.
    static constexpr int kLeftX = 40 - kPicture / 2;
    static constexpr int kRightX = 136 - kPicture / 2;
    static constexpr int kBottom = 64 - kPicture / 2;

    void SetUp() override {
        BreakFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        engine::Texture2D* texture = gradient(kPicture, kPicture);
        engine::Sprite* plain = engine::Sprite::createWithTexture(texture);
        plain->setPosition(40, 64);
        scene->addChild(plain);
        sprite = addBreakSprite(texture, 136, 64);
    }

    struct Difference {
        int worst = 0;  // largest channel difference
        int over = 0;   // pixels differing by more than the tolerance
        int total = 0;
    };

    // The shatter sprite's picture against the plain one's, pixel by pixel.
    Difference compare(int tolerance) {
        const std::vector<unsigned char> rows = capture();
        Difference d;
        for (int y = 0; y < kPicture; ++y) {
            for (int x = 0; x < kPicture; ++x) {
                const Pixel a = at(rows, kLeftX + x, kBottom + y);
                const Pixel b = at(rows, kRightX + x, kBottom + y);
                int worst = 0;
                for (size_t c = 0; c < 4; ++c) {
                    worst = std::max(worst, std::abs(a[c] - b[c]));
                }
                d.worst = std::max(d.worst, worst);
                d.over += worst > tolerance ? 1 : 0;
                ++d.total;
            }
        }
        return d;
    }

    // Pixels of the ring around the shatter sprite's picture that are not the clear grey.
    int drawnAroundPicture(int ring) {
        const std::vector<unsigned char> rows = capture();
        const Pixel grey{kClearGrey, kClearGrey, kClearGrey, 255};
        int drawn = 0;
        for (int y = kBottom - ring; y < kBottom + kPicture + ring; ++y) {
            for (int x = kRightX - ring; x < kRightX + kPicture + ring; ++x) {
                const bool inside = x >= kRightX && x < kRightX + kPicture && y >= kBottom &&
                                    y < kBottom + kPicture;
                drawn += !inside && at(rows, x, y) != grey ? 1 : 0;
            }
        }
        return drawn;
    }

    // Pixels of the shatter sprite's picture area that are not the clear grey.
    int drawnInPicture() {
        const std::vector<unsigned char> rows = capture();
        const Pixel grey{kClearGrey, kClearGrey, kClearGrey, 255};
        int drawn = 0;
        for (int y = kBottom; y < kBottom + kPicture; ++y) {
            for (int x = kRightX; x < kRightX + kPicture; ++x) {
                drawn += at(rows, x, y) != grey ? 1 : 0;
            }
        }
        return drawn;
    }

    CbreakSprite* sprite = nullptr;
};

// Whole, the shatter sprite is a plain sprite, pixel for pixel; hiding a wire it does not
// have yet changes nothing.
TEST_F(BreakSpritePixelsTest, WholeSpriteMatchesPlainSprite) {
    sprite->hideMeshWire();
    frames(1);
    const Difference d = compare(0);
    EXPECT_EQ(d.worst, 0);
    EXPECT_EQ(drawnAroundPicture(12), 0);
}

// Cracked in place with the wire hidden, the pieces draw the same picture pixel for pixel,
// and the cells reaching past the picture draw nothing.
TEST_F(BreakSpritePixelsTest, CrackedInPlaceMatchesWholePicture) {
    struct Case {
        float maxSide;
        float minSide;
    };
    for (const Case c : {Case{10, 10}, Case{16, 2}, Case{7, 1}}) {
        SCOPED_TRACE(::testing::Message() << "sides " << c.maxSide << " / " << c.minSide);
        sprite->setGridSideLenMax(c.maxSide);
        sprite->setGridSideLenMin(c.minSide);
        sprite->doCrack();
        sprite->hideMeshWire();
        frames(1);
        const Difference d = compare(0);
        EXPECT_EQ(d.over, 0) << "worst " << d.worst;
        EXPECT_EQ(drawnAroundPicture(static_cast<int>(c.maxSide) + 4), 0);
    }
}

// Whatever the picture's size against the grid side (a whole number of sides, a ring of cells
// narrower than their jitter, cells two sizes finer beside a large one), the cracked picture
// with its wire hidden is the whole picture, pixel for pixel, for every seed of the jitter.
TEST_F(BreakSpritePixelsTest, CrackedPictureCoversEveryPixel) {
    struct Case {
        int width;
        int height;
        float maxSide;
        float minSide;
    };
    const Case cases[] = {
        {100, 100, 10, 10},  // bottom row of the grid on the picture's bottom edge
        {58, 39, 10, 10},    // right column and bottom row within a quarter cell of the edge
        {100, 100, 16, 2},  {96, 96, 32, 1}, {90, 70, 24, 1.5f}, {101, 37, 6, 0.75f},
    };
    scene->removeAllChildren();
    for (const Case& c : cases) {
        engine::Texture2D* texture = gradient(c.width, c.height);
        // On whole pixels, so that no pixel centre lies on the picture's edge.
        CbreakSprite* s =
            addBreakSprite(texture, kWidth / 2 + 0.5f * static_cast<float>(c.width % 2),
                           kHeight / 2 + 0.5f * static_cast<float>(c.height % 2));
        s->setGridSideLenMax(c.maxSide);
        s->setGridSideLenMin(c.minSide);
        frames(1);
        const std::vector<unsigned char> whole = capture();
        for (const unsigned seed : {1u, 7u, 2024u}) {
            SCOPED_TRACE(::testing::Message()
                         << c.width << " x " << c.height << ", sides " << c.maxSide << " / "
                         << c.minSide << ", seed " << seed);
            std::srand(seed);
            s->doCrack();
            s->hideMeshWire();
            frames(1);
            const std::vector<unsigned char> cracked = capture();
            int differ = 0;
            int uncovered = 0;
            const Pixel grey{kClearGrey, kClearGrey, kClearGrey, 255};
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    if (at(cracked, x, y) != at(whole, x, y)) {
                        ++differ;
                        uncovered += at(cracked, x, y) == grey ? 1 : 0;
                    }
                }
            }
            EXPECT_EQ(differ, 0) << uncovered << " of them not drawn at all";
        }
        s->removeFromParent();
    }
}

// With its wire, a cracked sprite shows crack lines: some pixels differ clearly from the
// whole picture, and the outlines of debug drawing add more. (Lines along the border may
// light a pixel beside the picture: a line's texture coordinate is taken along the line.)
TEST_F(BreakSpritePixelsTest, WireAndDebugOutlinesShow) {
    sprite->doCrack();
    frames(1);
    const Difference withWire = compare(3);
    EXPECT_GT(withWire.over, 20);
    sprite->hideMeshWire();
    sprite->setIsDrawDebug(true);
    frames(1);
    const Difference withOutlines = compare(3);
    EXPECT_GT(withOutlines.over, withWire.over);
}

// After the fall nothing of the picture is left in its place; reSet brings back the whole
// picture exactly.
TEST_F(BreakSpritePixelsTest, FallEmptiesTheAreaAndReSetRestores) {
    sprite->doCrack();
    sprite->hideMeshWire();
    sprite->generateDelayTimes(0.3f);
    sprite->runAction(CfallOffAction::create(1.0f));
    frames(2);
    EXPECT_GT(drawnInPicture(), kPicture * kPicture / 2);  // still mostly there
    frames(35);
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(drawnInPicture(), 0);

    sprite->runAction(CfallOffAction::create(1.0f));
    frames(3);
    sprite->reSet();
    frames(1);
    EXPECT_EQ(compare(0).worst, 0);
}

// A fall started again after reSet stopped one midway shows nothing of the earlier pieces:
// without a new crack there is nothing to drop.
TEST_F(BreakSpritePixelsTest, FallAfterReSetShowsNoStalePieces) {
    sprite->doCrack();
    sprite->hideMeshWire();
    sprite->generateDelayTimes(0.5f);
    sprite->runAction(CfallOffAction::create(2.0f));
    frames(8);  // the small pieces on their way down, the large ones still in place
    ASSERT_GT(compare(0).over, 0);
    ASSERT_GT(drawnInPicture(), kPicture * kPicture / 2);
    sprite->reSet();
    frames(1);
    ASSERT_EQ(compare(0).worst, 0);

    sprite->runAction(CfallOffAction::create(2.0f));
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(::testing::Message() << "frame " << frame);
        frames(1);
        EXPECT_EQ(drawnInPicture(), 0);
        EXPECT_EQ(drawnAroundPicture(kPicture / 2), 0);
    }
}

}  // namespace

namespace {

// Overwrites one of a buffer set's GL buffers with `floats` copies of `value`, behind the
// sprite's back, so a frame shows whether the sprite uploaded it again.
void overwrite(uint32_t buffer, size_t floats, float value) {
    const std::vector<float> data(floats, value);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(floats * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// A step of the fall uploads only what it changed: nothing before any piece's delay has
// passed, positions but not colours once every moving piece has faded out.
TEST_F(BreakSpritePixelsTest, FallStepUploadsOnlyWhatChanged) {
    sprite->doCrack();
    sprite->hideMeshWire();
    const ens::CindexVBO& buffers = *ens::BreakPeer::meshBuffers(*sprite);
    const size_t vertices = ens::BreakPeer::pieces(*sprite).size() * 3;

    // Every vertex at the origin: the mesh covers no pixel until its positions come back.
    overwrite(buffers.getPositionBuffer(), vertices * 2, 0.0f);
    sprite->updateBreakAction(0.0f, kDelta, -600.0f);  // no delay is under 0: nothing moves
    frames(1);
    EXPECT_EQ(drawnInPicture(), 0);
    sprite->updateBreakAction(kDelta, kDelta, -600.0f);  // every delay is 0: all move
    frames(1);
    EXPECT_GT(drawnInPicture(), kPicture * kPicture / 2);

    // Seven more steps and every piece has faded out. With white written over the colours
    // behind the sprite's back, the next step moves the pieces and leaves the colours alone.
    for (int step = 2; step <= 8; ++step) {
        sprite->updateBreakAction(static_cast<float>(step) * kDelta, kDelta, -600.0f);
    }
    frames(1);
    EXPECT_EQ(drawnInPicture(), 0);
    overwrite(buffers.getColorBuffer(), vertices * 4, 1.0f);
    frames(1);
    const std::vector<unsigned char> before = capture();
    ASSERT_GT(drawnInPicture(), 0);
    sprite->updateBreakAction(9.0f * kDelta, kDelta, -600.0f);
    frames(1);
    EXPECT_GT(drawnInPicture(), 0) << "the faded colours were uploaded again";
    EXPECT_NE(capture(), before) << "the new positions were not uploaded";
}

}  // namespace
