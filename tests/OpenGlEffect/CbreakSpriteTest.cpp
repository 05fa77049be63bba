// Cracking a sprite into pieces: the grid, the refinement, jitter, pieces, mesh, wire,
// delays, the fall step, the limits and the calls that must change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "BreakFixture.h"
#include "BreakPeer.h"
#include "engine/core/Log.h"
#include "engine/gl/PngImage.h"
#include "engine/gl/ProgramCache.h"
#include "support/TempDir.h"

namespace {

using ens::CbreakSprite;
using ens::Ctri;
using ens::Cv2;
using zeltest::BreakFixture;
using Peer = ens::BreakPeer;

float cross(const Ctri& t) {
    const Cv2 u = t.pos[1] - t.pos[0];
    const Cv2 v = t.pos[2] - t.pos[0];
    return u.x * v.y - u.y * v.x;
}

float distance(Cv2 a, Cv2 b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

class CbreakSpriteTest : public BreakFixture {
protected:
    // A cracked-to-be sprite of width x height, not in the scene.
    CbreakSprite* sprite(int width, int height, float maxSide = 10, float minSide = 10) {
        CbreakSprite* s = CbreakSprite::create();
        s->initWithTexture(gradient(width, height));
        s->setGridSideLenMax(maxSide);
        s->setGridSideLenMin(minSide);
        return s;
    }

    // Side of every quad, from the refinement tree: the k-th divided quad in list order owns
    // the k-th group of four appended children (a quad left whole is never split later).
    static std::vector<float> quadSides(const CbreakSprite& s, float baseSide) {
        const auto& quads = Peer::quads(s);
        const size_t base = static_cast<size_t>(Peer::quadRows(s) * Peer::quadColumns(s));
        std::vector<float> sides(quads.size(), baseSide);
        size_t next = base;
        for (size_t i = 0; i < quads.size(); ++i) {
            if (quads[i].divided) {
                for (size_t c = 0; c < 4; ++c) {
                    sides[next + c] = sides[i] / 2;
                }
                next += 4;
            }
        }
        EXPECT_EQ(next, quads.size());
        return sides;
    }
};

// With the defaults a 100 x 100 picture is not refined: 12 rows from y 110 down to 0,
// 13 columns from x -10 to 110, 132 quads, 264 pieces, and a mesh and wire to match.
TEST_F(CbreakSpriteTest, DefaultsGiveTheBaseGridOnly) {
    CbreakSprite* s = sprite(100, 100);
    s->doCrack();
    EXPECT_EQ(s->getState(), 1);
    EXPECT_EQ(Peer::gridRows(*s), 12);
    EXPECT_EQ(Peer::gridColumns(*s), 13);
    EXPECT_EQ(Peer::quadRows(*s), 11);
    EXPECT_EQ(Peer::quadColumns(*s), 12);
    EXPECT_EQ(Peer::quads(*s).size(), 132u);
    EXPECT_EQ(Peer::pieces(*s).size(), 264u);
    EXPECT_EQ(Peer::points(*s).size(), 156u);  // no cell had an edge midpoint to add a centre
    EXPECT_TRUE(std::none_of(Peer::quads(*s).begin(), Peer::quads(*s).end(),
                             [](const ens::CIDquad& q) { return q.divided; }));

    EXPECT_EQ(Peer::mesh(*s)->positions.size(), 792u);
    EXPECT_EQ(Peer::mesh(*s)->triangles.size(), 264u);
    EXPECT_EQ(Peer::meshWire(*s)->positions.size(), 1584u);
    EXPECT_EQ(Peer::meshWire(*s)->lines.size(), 792u);
    EXPECT_EQ(Peer::meshBuffers(*s)->getIndexCount(), 792);
    EXPECT_EQ(Peer::meshBuffers(*s)->getPositionFloatCount(), 1584);
    EXPECT_EQ(Peer::meshBuffers(*s)->getTexCoordFloatCount(), 1584);
    EXPECT_EQ(Peer::meshBuffers(*s)->getColorFloatCount(), 3168);
    EXPECT_EQ(Peer::wireBuffers(*s)->getIndexCount(), 1584);
    EXPECT_EQ(Peer::wireBuffers(*s)->getPositionFloatCount(), 3168);
    EXPECT_EQ(Peer::wireBuffers(*s)->getColorFloatCount(), 6336);
}

// Every point moves by a quarter of the smallest cell it is a corner of (10 here), in a
// direction drawn with rand(), except that the frame of the grid never moves into the picture
// (here the bottom row, which starts on its edge): the same seed gives the same pieces.
TEST_F(CbreakSpriteTest, JitterMovesEveryGridPointByAQuarterSide) {
    CbreakSprite* s = sprite(100, 100);
    std::srand(11);
    s->doCrack();
    const std::vector<Cv2>& points = Peer::points(*s);
    int heldBack = 0;
    for (int r = 0; r < Peer::gridRows(*s); ++r) {
        for (int k = 0; k < Peer::gridColumns(*s); ++k) {
            SCOPED_TRACE(::testing::Message() << "row " << r << " column " << k);
            const Cv2 unmoved{-10.0f + 10.0f * static_cast<float>(k),
                              110.0f - 10.0f * static_cast<float>(r)};
            const Cv2 p = points[static_cast<size_t>(r * Peer::gridColumns(*s) + k)];
            if (r + 1 < Peer::gridRows(*s)) {
                ASSERT_NEAR(distance(p, unmoved), 2.5f, 1e-4f);
                continue;
            }
            ASSERT_LE(distance(p, unmoved), 2.5f + 1e-4f);
            ASSERT_LE(p.y, 0.0f);
            heldBack += p.y == 0.0f ? 1 : 0;
        }
    }
    EXPECT_GT(heldBack, 0);  // some were drawn upwards
    const std::vector<Ctri> first = Peer::pieces(*s);
    std::srand(11);
    s->doCrack();
    ASSERT_EQ(Peer::pieces(*s).size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(Peer::pieces(*s)[i].pos[k].x, first[i].pos[k].x);
            ASSERT_EQ(Peer::pieces(*s)[i].pos[k].y, first[i].pos[k].y);
        }
    }
}

// The pieces tile the picture and more: each side of a piece is the side of exactly one
// other piece, run the other way, unless it lies wholly outside the picture. (A side whose
// ends are shared but not its inner points would open a gap; so would a frame point jittered
// into the picture.) The refinement never leaves a cell beside cells two sizes finer, so a
// cell's edge holds at most its midpoint.
TEST_F(CbreakSpriteTest, PiecesTileBeyondThePicture) {
    struct Case {
        int width;
        int height;
        float maxSide;
        float minSide;
    };
    const Case cases[] = {{100, 100, 10, 10}, {58, 39, 10, 10},   {100, 100, 16, 2},
                          {512, 512, 16, 2},  {90, 70, 24, 1.5f}, {300, 40, 7, 0.5f}};
    for (const Case& c : cases) {
        CbreakSprite* s = sprite(c.width, c.height, c.maxSide, c.minSide);
        const auto w = static_cast<float>(c.width);
        const auto h = static_cast<float>(c.height);
        for (const unsigned seed : {1u, 7u, 2024u}) {
            SCOPED_TRACE(::testing::Message()
                         << c.width << " x " << c.height << ", sides " << c.maxSide << " / "
                         << c.minSide << ", seed " << seed);
            std::srand(seed);
            s->doCrack();
            std::map<std::array<float, 4>, int> sides;
            for (const Ctri& t : Peer::pieces(*s)) {
                for (int k = 0; k < 3; ++k) {
                    const Cv2 a = t.pos[k];
                    const Cv2 b = t.pos[(k + 1) % 3];
                    ++sides[{a.x, a.y, b.x, b.y}];
                }
            }
            int unmatched = 0;
            for (const auto& [side, count] : sides) {
                const Cv2 a{side[0], side[1]};
                const Cv2 b{side[2], side[3]};
                const auto twin = sides.find({b.x, b.y, a.x, a.y});
                const bool outside = (a.x <= 0 && b.x <= 0) || (a.x >= w && b.x >= w) ||
                                     (a.y <= 0 && b.y <= 0) || (a.y >= h && b.y >= h);
                if (count != 1 || ((twin == sides.end() || twin->second != 1) && !outside)) {
                    ++unmatched;
                }
            }
            EXPECT_EQ(unmatched, 0) << "of " << sides.size() << " sides";
        }
    }
}

// With 2 and 16 a cell splits while its side exceeds half its distance from the centre and
// half its side exceeds 2: sides 16 and 8 split, side 4 never does, and the finest cells and
// smallest pieces gather around the centre.
TEST_F(CbreakSpriteTest, RefinementIsFinestAroundTheCentre) {
    CbreakSprite* s = sprite(100, 100, 16, 2);
    s->doCrack();
    const std::vector<float> sides = quadSides(*s, 16);
    const auto& quads = Peer::quads(*s);
    const auto& points = Peer::points(*s);
    const Cv2 centre{50, 50};
    int finest = 0;
    for (size_t i = 0; i < quads.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "quad " << i << " side " << sides[i]);
        if (quads[i].divided) {
            EXPECT_GT(sides[i], 4.0f);
            continue;
        }
        EXPECT_GE(sides[i], 4.0f);
        if (sides[i] == 4.0f) {
            ++finest;
            // Its parent (side 8) split, so lay within 16 of the centre; jitter adds a little.
            const Cv2 middle = (points[static_cast<size_t>(quads[i].topLeft)] +
                                points[static_cast<size_t>(quads[i].bottomRight)]) *
                               0.5f;
            EXPECT_LT(distance(middle, centre), 16.0f + 3.0f + 2.0f);
        }
    }
    EXPECT_GT(finest, 0);
    EXPECT_GT(Peer::pieces(*s).size(), 2u * 49u);  // more than the 7 x 7 base cells give

    double nearArea = 0;
    double farArea = 0;
    int nearCount = 0;
    int farCount = 0;
    for (const Ctri& t : Peer::pieces(*s)) {
        const Cv2 middle = (t.pos[0] + t.pos[1] + t.pos[2]) * (1.0f / 3.0f);
        const double area = static_cast<double>(std::fabs(cross(t))) / 2.0;
        if (distance(middle, centre) < 12) {
            nearArea += area;
            ++nearCount;
        } else if (distance(middle, centre) > 40) {
            farArea += area;
            ++farCount;
        }
    }
    ASSERT_GT(nearCount, 0);
    ASSERT_GT(farCount, 0);
    EXPECT_LT(nearArea / nearCount * 4, farArea / farCount);
}

// Pieces are counter-clockwise, white, without delay, and map their corners onto the
// picture as u = x / w, v = 1 - y / h; mesh vertices are the pieces' corners in order.
TEST_F(CbreakSpriteTest, PiecesAndMeshFollowTheCorners) {
    CbreakSprite* s = sprite(80, 60, 16, 2);
    s->doCrack();
    const auto& pieces = Peer::pieces(*s);
    const ens::Cmesh& mesh = *Peer::mesh(*s);
    const ens::CmeshWire& wire = *Peer::meshWire(*s);
    for (size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "piece " << i);
        const Ctri& t = pieces[i];
        EXPECT_GT(cross(t), 0.0f);
        EXPECT_EQ(t.delay, 0.0f);
        EXPECT_EQ(t.fallSpeed, 0.0f);
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(t.texCoord[k].x, t.pos[k].x / 80.0f);
            EXPECT_FLOAT_EQ(t.texCoord[k].y, 1.0f - t.pos[k].y / 60.0f);
            EXPECT_EQ(t.color[k].x, 1.0f);
            EXPECT_EQ(t.color[k].w, 1.0f);
            EXPECT_EQ(mesh.positions[3 * i + static_cast<size_t>(k)].x, t.pos[k].x);
            EXPECT_EQ(mesh.triangles[i].ids[k], 3 * i + static_cast<size_t>(k));
        }
        for (size_t j = 0; j < 6; ++j) {
            EXPECT_EQ(wire.positions[6 * i + j].y, t.pos[ens::kWireCorners[j]].y);
        }
        for (size_t line = 0; line < 3; ++line) {
            EXPECT_EQ(wire.lines[3 * i + line].ids[0], 6 * i + 2 * line);
            EXPECT_EQ(wire.lines[3 * i + line].ids[1], 6 * i + 2 * line + 1);
        }
    }
}

// About one crack line in five catches the light: both its vertices get the same grey of at
// least 0.5; the others stay white.
TEST_F(CbreakSpriteTest, CrackShadingLightsSomeLines) {
    CbreakSprite* s = sprite(100, 100);
    s->doCrack();
    const ens::CmeshWire& wire = *Peer::meshWire(*s);
    int shaded = 0;
    for (const ens::CIDLine& line : wire.lines) {
        const ens::Cv4 a = wire.colors[line.ids[0]];
        const ens::Cv4 b = wire.colors[line.ids[1]];
        ASSERT_EQ(a.x, b.x);
        ASSERT_EQ(a.w, 1.0f);
        ASSERT_EQ(b.w, 1.0f);
        ASSERT_EQ(a.x, a.y);
        ASSERT_EQ(a.x, a.z);
        if (a.x != 1.0f) {
            ++shaded;
            EXPECT_GE(a.x, 0.5f);
            EXPECT_LE(a.x, 3.5f);
        }
    }
    EXPECT_GT(shaded, 792 / 10);
    EXPECT_LT(shaded, 792 * 3 / 10);
}

// Delays span [0, maxDelay] exactly, and small pieces get the short ones.
TEST_F(CbreakSpriteTest, DelaysSpanTheRangeSmallPiecesFirst) {
    CbreakSprite* s = sprite(100, 100, 16, 2);
    s->doCrack();
    s->generateDelayTimes(1.0f);
    const auto& pieces = Peer::pieces(*s);
    float lowest = 2;
    float highest = -1;
    std::vector<std::pair<float, float>> byArea;
    for (const Ctri& t : pieces) {
        lowest = std::min(lowest, t.delay);
        highest = std::max(highest, t.delay);
        byArea.emplace_back(std::fabs(cross(t)), t.delay);
    }
    EXPECT_EQ(lowest, 0.0f);
    EXPECT_EQ(highest, 1.0f);
    std::sort(byArea.begin(), byArea.end());
    const size_t quarter = byArea.size() / 4;
    double small = 0;
    double large = 0;
    for (size_t i = 0; i < quarter; ++i) {
        small += static_cast<double>(byArea[i].second);
        large += static_cast<double>(byArea[byArea.size() - 1 - i].second);
    }
    EXPECT_LT(small * 3, large);

    s->generateDelayTimeForTris(0.5f, 2.0f);
    for (const Ctri& t : pieces) {
        ASSERT_GE(t.delay, 0.5f);
        ASSERT_LE(t.delay, 2.0f);
    }
}

// When every key is the same (pieces too small to have an area), every delay is minDelay.
TEST_F(CbreakSpriteTest, EqualKeysGiveMinDelay) {
    CbreakSprite* s = sprite(20, 20);
    s->setContentSize({0, 0});  // every piece of area 0
    s->setGridSideLenMax(1e-30f);
    s->doCrack();
    ASSERT_FALSE(Peer::pieces(*s).empty());
    s->generateDelayTimeForTris(0.25f, 3.0f);
    for (const Ctri& t : Peer::pieces(*s)) {
        EXPECT_EQ(t.delay, 0.25f);
    }
}

// A piece starts to fall on the first update whose time is past its delay, speeds up by
// dt x acceleration, and fades by 0.15 per update: gone after seven.
TEST_F(CbreakSpriteTest, FallStartsAfterTheDelayAndFadesInSevenUpdates) {
    CbreakSprite* s = sprite(100, 100);
    s->doCrack();
    s->generateDelayTimes(1.0f);
    const std::vector<Ctri> start = Peer::pieces(*s);
    const float dt = 0.1f;
    std::vector<int> updatesMoved(start.size(), 0);
    for (int step = 1; step <= 20; ++step) {
        const float time = static_cast<float>(step) * dt;
        s->updateBreakAction(time, dt, -600.0f);
        for (size_t i = 0; i < start.size(); ++i) {
            const Ctri& now = Peer::pieces(*s)[i];
            const bool moved = now.pos[0].y != start[i].pos[0].y;
            if (start[i].delay < time) {
                ++updatesMoved[i];
                ASSERT_TRUE(moved) << "piece " << i << " at " << time;
                const int n = updatesMoved[i];
                const float expectedRed = std::max(1.0f - 0.15f * static_cast<float>(n), -0.05f);
                ASSERT_NEAR(now.color[0].x, expectedRed, 1e-5f);
                ASSERT_NEAR(now.color[2].w, expectedRed, 1e-5f);
                ASSERT_NEAR(now.fallSpeed, -600.0f * dt * static_cast<float>(n), 1e-2f);
                ASSERT_EQ(now.color[0].x > 0.0f, n < 7) << "piece " << i;
            } else {
                ASSERT_FALSE(moved) << "piece " << i << " at " << time;
            }
        }
    }
    // The buffers hold what the pieces hold.
    EXPECT_EQ(Peer::mesh(*s)->positions[0].y, Peer::pieces(*s)[0].pos[0].y);
    EXPECT_EQ(Peer::meshWire(*s)->positions[5].y, Peer::pieces(*s)[0].pos[0].y);
}

// Grid sides that cannot make a drawable grid are refused: nothing changes, with a log line.
// So is a smallest side of 0 or less (refinement would only end at the index limit, dozens of
// times slower), or one so small that the point search could not tell the points apart.
TEST_F(CbreakSpriteTest, UndrawableGridIsRefused) {
    struct Case {
        float maxSide;
        float minSide;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.0f, 10},  {-5.0f, 10}, {nan, 10},   {std::numeric_limits<float>::infinity(), 10},
        {0.5f, 10},  {10, 0.0f},  {10, -1.0f}, {10, nan},
        {10, 1e-5f}, {16, -0.0f}};
    for (const Case c : cases) {
        SCOPED_TRACE(::testing::Message() << "sides " << c.maxSide << " / " << c.minSide);
        CbreakSprite* s = sprite(100, 100, c.maxSide, c.minSide);
        std::vector<std::string> lines;
        engine::setLogSink([&](const std::string& line) { lines.push_back(line); });
        s->doCrack();
        engine::setLogSink(nullptr);
        EXPECT_EQ(s->getState(), 0);
        EXPECT_TRUE(Peer::pieces(*s).empty());
        EXPECT_TRUE(Peer::mesh(*s)->positions.empty());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("not cracked"), std::string::npos) << lines[0];
    }
    // A refused crack of a cracked sprite leaves the pieces it had.
    CbreakSprite* s = sprite(100, 100);
    s->doCrack();
    s->setGridSideLenMax(0.1f);
    s->doCrack();
    EXPECT_EQ(Peer::pieces(*s).size(), 264u);
    s->setGridSideLenMax(10);
    s->setGridSideLenMin(0);
    s->doCrack();
    EXPECT_EQ(Peer::pieces(*s).size(), 264u);
    EXPECT_EQ(s->getState(), 1);
    // The smallest accepted side cracks.
    s->setGridSideLenMin(2 * CbreakSprite::kPointEpsilon);
    s->doCrack();
    EXPECT_GT(Peer::pieces(*s).size(), 264u);
}

// Refinement that would pass the 16-bit indices ends with the last pass that fits: more
// pieces than the base grid, never more than the limit.
TEST_F(CbreakSpriteTest, RefinementStopsBeforeTheIndexLimit) {
    size_t capped = 0;
    for (const float minSide : {0.01f, 2 * CbreakSprite::kPointEpsilon}) {
        SCOPED_TRACE(::testing::Message() << "min side " << minSide);
        CbreakSprite* s = sprite(700, 700, 10, minSide);
        s->doCrack();
        const size_t pieces = Peer::pieces(*s).size();
        EXPECT_GT(pieces, 2u * static_cast<size_t>(Peer::quadRows(*s) * Peer::quadColumns(*s)));
        EXPECT_LE(pieces, static_cast<size_t>(CbreakSprite::kMaxPieces));
        EXPECT_EQ(Peer::meshWire(*s)->positions.size(), 6 * pieces);
        EXPECT_LE(Peer::meshWire(*s)->positions.size(), 65536u);
        // Both stop at the same pass: the limit, not the smallest side, ended them.
        EXPECT_TRUE(capped == 0 || capped == pieces);
        capped = pieces;
    }
}

// Before init there is nothing to crack; every operation leaves the sprite as it was.
TEST_F(CbreakSpriteTest, CallsBeforeInitChangeNothing) {
    CbreakSprite* s = CbreakSprite::create();
    s->doCrack();
    s->hideMeshWire();
    s->generateDelayTimes(1.0f);
    s->updateBreakAction(1.0f, 0.1f, -600.0f);
    EXPECT_EQ(s->getState(), 0);
    EXPECT_TRUE(Peer::pieces(*s).empty());
    EXPECT_EQ(Peer::mesh(*s), nullptr);
    EXPECT_EQ(s->getGridSideLenMax(), 10.0f);
    EXPECT_EQ(s->getGridSideLenMin(), 10.0f);
    EXPECT_FALSE(s->getIsDrawDebug());
}

// init with a picture file reports true and prepares the mesh and the program.
TEST_F(CbreakSpriteTest, InitLoadsThePictureAndBuildsTheProgram) {
    zeltest::TempDir dir;
    engine::PngImage image;
    image.width = 20;
    image.height = 10;
    image.rgba.assign(20 * 10 * 4, 200);
    ASSERT_TRUE(image.writeFile(dir / "glass.png"));
    CbreakSprite* s = CbreakSprite::create();
    EXPECT_TRUE(s->init(dir / "glass.png"));
    ASSERT_NE(s->getTexture(), nullptr);
    EXPECT_EQ(s->getContentSize().width, 20.0f);
    ASSERT_NE(Peer::mesh(*s), nullptr);
    ASSERT_NE(Peer::program(*s), nullptr);
    EXPECT_GE(Peer::program(*s)->getUniformLocation("u_MVPMatrix"), 0);
    EXPECT_GE(Peer::program(*s)->getUniformLocation("u_texture0"), 0);
    s->doCrack();
    EXPECT_EQ(s->getState(), 1);
}

// init with a picture that is missing, empty, 0 x 0 or not a picture reports false with a
// log line naming the file after the caller's position, and leaves the sprite as it was: a
// new one has nothing to crack, one showing a picture keeps it.
TEST_F(CbreakSpriteTest, InitWithoutAPictureFails) {
    // A well-formed PNG header of 0 x 0 pixels with an empty image.
    const std::vector<unsigned char> zeroBySero = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49,
        0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x06,
        0x00, 0x00, 0x00, 0x3b, 0x8b, 0x7c, 0x12, 0x00, 0x00, 0x00, 0x08, 0x49, 0x44,
        0x41, 0x54, 0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 0x48, 0x06, 0x89,
        0xd2, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    zeltest::TempDir dir;
    const std::string files[] = {dir / "missing.png", dir.write("empty.png", std::string()),
                                 dir.write("nothing.png", zeroBySero),
                                 dir.write("text.png", std::string("not a picture"))};
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::vector<std::string> lines;
        engine::setLogSink([&](const std::string& line) { lines.push_back(line); });
        CbreakSprite* fresh = CbreakSprite::create();
        const bool freshLoaded = fresh->init(file, "scene.lua:12: ");
        CbreakSprite* shown = sprite(30, 20);
        const bool shownLoaded = shown->init(file);
        engine::setLogSink(nullptr);

        EXPECT_FALSE(freshLoaded);
        EXPECT_EQ(fresh->getTexture(), nullptr);
        EXPECT_EQ(Peer::mesh(*fresh), nullptr);
        fresh->doCrack();
        EXPECT_EQ(fresh->getState(), 0);
        EXPECT_TRUE(Peer::pieces(*fresh).empty());
        const auto named = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind("scene.lua:12: CbreakSprite", 0) == 0 &&
                   l.find(file) != std::string::npos;
        });
        EXPECT_EQ(named, 1) << ::testing::PrintToString(lines);

        EXPECT_FALSE(shownLoaded);
        ASSERT_NE(shown->getTexture(), nullptr);
        EXPECT_EQ(shown->getContentSize().width, 30.0f);
        shown->doCrack();
        EXPECT_EQ(shown->getState(), 1);
    }
}

// reSet during a fall stops the action, drops the pieces and goes back to the plain
// sprite's program.
TEST_F(CbreakSpriteTest, ReSetDuringFallStopsAndRestores) {
    CbreakSprite* s = addBreakSprite(gradient(60, 60), 64, 64);
    s->doCrack();
    s->generateDelayTimes(0.2f);
    s->runAction(ens::breakEffect::CfallOffAction::create(2.0f));
    frames(3);
    EXPECT_EQ(s->getState(), 2);
    EXPECT_EQ(s->getGlProgram(), Peer::program(*s));
    s->reSet();
    EXPECT_EQ(s->getState(), 0);
    EXPECT_EQ(s->getNumberOfRunningActions(), 0u);
    EXPECT_TRUE(Peer::pieces(*s).empty());
    EXPECT_TRUE(Peer::mesh(*s)->positions.empty());
    EXPECT_EQ(Peer::gridRows(*s), 0);
    frames(1);
    EXPECT_EQ(s->getGlProgram(), engine::ProgramCache::getInstance().getProgram(
                                     engine::ProgramCache::kPositionTextureColorNoMV));
}

}  // namespace
