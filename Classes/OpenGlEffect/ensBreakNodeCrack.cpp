// Cutting a sprite's picture into pieces: the grid, its refinement around the point of
// impact, the jitter, the pieces, their mesh and crack lines.
#include <GLES2/gl2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "OpenGlEffect/ensBreakNode.h"
#include "OpenGlEffect/ensPointIndex.h"
#include "engine/core/Log.h"

namespace ens {

namespace {

constexpr double kPi = 3.14159265358979323846;

Cv2 half(Cv2 a, Cv2 b) {
    return (a + b) * 0.5f;
}

float length(Cv2 v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// A zero vector stays zero rather than becoming NaN.
Cv2 normalised(Cv2 v) {
    // shadeCracks() uses this on crack lines, which may have no length when both ends coincide.
    const float n = length(v);
    return n > 0.0f ? Cv2{v.x / n, v.y / n} : v;
}

float dot(Cv2 a, Cv2 b) {
    return a.x * b.x + a.y * b.y;
}

// White corners leave the texture's colours unchanged, so a freshly cut picture looks whole until
// the wire is shaded or the pieces fade.
Ctri piece(Cv2 a, Cv2 b, Cv2 c) {
    Ctri tri;
    tri.pos[0] = a;
    tri.pos[1] = b;
    tri.pos[2] = c;
    for (Cv4& color : tri.color) {
        color = {1.0f, 1.0f, 1.0f, 1.0f};
    }
    return tri;
}

// Left, right, top, bottom midpoints of a cell's edges, as the point search finds them.
std::array<int, 4> edgeMidpoints(const CIDquad& q, const std::vector<Cv2>& points,
                                 PointIndex& index) {
    // Compares exact halves of the corners against the known points, so it works only while no
    // point has been jittered. A negative id means that no point lies in the middle of that edge.
    const Cv2 p0 = points[static_cast<size_t>(q.topLeft)];
    const Cv2 p1 = points[static_cast<size_t>(q.topRight)];
    const Cv2 p2 = points[static_cast<size_t>(q.bottomLeft)];
    const Cv2 p3 = points[static_cast<size_t>(q.bottomRight)];
    return {index.find(half(p0, p2)), index.find(half(p1, p3)), index.find(half(p0, p1)),
            index.find(half(p2, p3))};
}

// The pieces a cell becomes: two without edge midpoints, else a fan of four plus one more
// per edge that has one.
int piecesOf(const std::array<int, 4>& mids) {
    // One midpoint gives 5 pieces, all four give 8. buildPieces() must cut by the same rule, or
    // the limit checked by pieceBound() no longer holds.
    const int found =
        static_cast<int>(std::count_if(mids.begin(), mids.end(), [](int id) { return id >= 0; }));
    return found == 0 ? 2 : 4 + found;
}

int appendPoint(std::vector<Cv2>& points, Cv2 p) {
    points.push_back(p);
    return static_cast<int>(points.size()) - 1;
}

}  // namespace

void CbreakSprite::doCrack() {
    if (mesh == nullptr) {
        return;  // not initialised: nothing to build into
    }
    // At or under 0 refinement would go on until the index limit stops it; under twice the
    // closeness, the midpoints of the finest cells would merge with their corners.
    if (!(gridSideLenMin >= 2.0f * kPointEpsilon)) {
        engine::log("CbreakSprite: a smallest grid side of %g is under %g; not cracked",
                    static_cast<double>(gridSideLenMin), static_cast<double>(2.0f * kPointEpsilon));
        return;
    }
    // Built in a local list, so that a refusal leaves the pieces of an earlier crack and the state
    // untouched.
    std::vector<Cv2> grid;
    int rows = 0;
    int columns = 0;
    if (!buildBaseGrid(&grid, &rows, &columns)) {
        const engine::Size size = getContentSize();
        engine::log(
            "CbreakSprite: a grid side of %g cuts %g x %g into more than %d pieces; "
            "not cracked",
            static_cast<double>(gridSideLenMax), static_cast<double>(size.width),
            static_cast<double>(size.height), kMaxPieces);
        return;
    }
    state = 1;
    // Comes before the row and column counts are stored, because clear() sets those to 0.
    clear();
    points = std::move(grid);
    gridRows = rows;
    gridColumns = columns;
    // The grid counts points, the quads lie between them: 12 rows of points make 11 rows of cells.
    quadRows = rows - 1;
    quadColumns = columns - 1;
    buildBaseQuads();
    PointIndex index(points, gridRows * gridColumns, kPointEpsilon);
    // The order of the steps matters. Refining and finding midpoints need points that have not
    // moved; the pieces need the moved ones and the stored midpoint ids; shading changes wire
    // colours, so it comes before the upload.
    refine(index);
    findEdgeMidpoints(index);
    jitterPoints();
    buildPieces();
    buildMeshAndWire();
    shadeCracks();
    uploadAll();
}

bool CbreakSprite::buildBaseGrid(std::vector<Cv2>* grid, int* rows, int* columns) const {
    const engine::Size size = getContentSize();
    const float w = size.width;
    const float h = size.height;
    const float side = gridSideLenMax;
    // Written as a negated comparison so that NaN is refused too. A side of 0 or less would keep
    // the loops below from ever ending.
    if (!(side > 0.0f) || !std::isfinite(side)) {
        return false;
    }
    // The grid has more than (w / side + 1) x (h / side + 1) cells: refuse before building
    // one that could never be drawn.
    const double across = static_cast<double>(w) / static_cast<double>(side) + 1.0;
    // A 1000 x 1000 picture with a side of 10 gives 101 * 101 * 2 = 20402, over the limit of
    // 10922, and is refused without storing a point. The arithmetic is in doubles, so a tiny side
    // cannot overflow an int.
    const double down = static_cast<double>(h) / static_cast<double>(side) + 1.0;
    if (across * down * 2.0 > kMaxPieces) {
        return false;
    }
    *rows = 0;
    *columns = 0;
    // Rows run from one side above the picture downwards. For 100 x 100 and a side of 10, y goes
    // from 110 to 0 (12 rows, as -10 is excluded) and x from -10 to 110 (13 columns).
    for (float y = h + side; y > -side; y -= side) {
        ++*rows;
        *columns = 0;
        for (float x = -side; x <= w + side; x += side) {
            // Stored row by row, left to right, which is the numbering buildBaseQuads() counts on:
            // id = row * columns + column.
            grid->push_back({x, y});
            ++*columns;
        }
    }
    // The check above was only a lower estimate; this one uses the real counts. 12 rows and 13
    // columns give 11 * 12 * 2 = 264 pieces.
    return static_cast<double>(*rows - 1) * (*columns - 1) * 2.0 <= kMaxPieces;
}

void CbreakSprite::buildBaseQuads() {
    const int c = gridColumns;
    for (int r = 0; r < quadRows; ++r) {
        for (int k = 0; k < quadColumns; ++k) {
            CIDquad q;
            // With 13 columns, the cell at row 1, column 2 has the corners 15, 16, 28 and 29.
            q.topLeft = r * c + k;
            q.topRight = r * c + k + 1;
            q.bottomLeft = (r + 1) * c + k;
            q.bottomRight = (r + 1) * c + k + 1;
            quads.push_back(q);
        }
    }
}

// Works in passes: each one looks at the cells that existed when it began and splits the
// qualifying ones into four. The new cells are considered in the next pass, until a pass splits
// nothing or exceeds the piece limit.
void CbreakSprite::refine(PointIndex& index) {
    const engine::Size size = getContentSize();
    const Cv2 impact{size.width / 2.0f, size.height / 2.0f};
    const float minSide = gridSideLenMin;
    for (;;) {
        const size_t n = quads.size();
        const size_t pointsBefore = points.size();
        std::vector<size_t> divided;
        for (size_t i = 0; i < n; ++i) {
            const CIDquad q = quads[i];  // a copy: appending below may move the list
            if (q.divided) {
                continue;
            }
            const Cv2 p0 = points[static_cast<size_t>(q.topLeft)];
            const Cv2 p1 = points[static_cast<size_t>(q.topRight)];
            const Cv2 p2 = points[static_cast<size_t>(q.bottomLeft)];
            const Cv2 p3 = points[static_cast<size_t>(q.bottomRight)];
            const float s = p1.x - p0.x;
            const float d = length(half(p0, p3) - impact);
            // A cell splits while its centre is nearer to the impact than twice its side, and
            // while the halves stay above the minimum. With a minimum of 10, a side of 40 splits
            // within 80 units; its children of 20 do not, as 10 is not above 10. A cell centred on
            // the impact has d = 0, and the infinite quotient passes the test.
            if (!(s / d > 0.5f && s * 0.5f > minSide)) {
                continue;
            }
            // A divided cell stays in the list, so the positions of the others hold; later steps
            // skip it by this flag.
            quads[i].divided = true;
            divided.push_back(i);
            // The neighbour on this side may have added the point already. Using the same id keeps
            // both cells joined when jitterPoints() moves it.
            int left = index.find(half(p0, p2));
            if (left < 0) {
                left = appendPoint(points, half(p0, p2));
            }
            int top = index.find(half(p0, p1));
            if (top < 0) {
                top = appendPoint(points, half(p0, p1));
            }
            const int right = appendPoint(points, half(p1, p3));
            const int bottom = appendPoint(points, half(p2, p3));
            const int centre = appendPoint(points, half(p0, p3));
            // The children are top left, bottom left, top right and bottom right, each listing its
            // own corners in the order top left, top right, bottom left, bottom right.
            quads.push_back(CIDquad{q.topLeft, top, left, centre});
            quads.push_back(CIDquad{left, centre, q.bottomLeft, bottom});
            quads.push_back(CIDquad{top, q.topRight, centre, right});
            quads.push_back(CIDquad{centre, right, bottom, q.bottomRight});
        }
        if (divided.empty()) {
            return;
        }
        // A pass that would overflow the 16-bit indices is taken back whole, and refinement
        // ends with the last complete pass.
        if (pieceBound(index) > kMaxPieces) {
            // A pass only appends, so cutting both lists back to their old lengths removes exactly
            // what it added. The flags must be cleared as well, or the split cells would leave
            // holes, and the index is rebuilt so that it does not refer to removed points.
            quads.resize(n);
            points.resize(pointsBefore);
            for (const size_t i : divided) {
                quads[i].divided = false;
            }
            index.rebuild();
            return;
        }
    }
}

int CbreakSprite::pieceBound(PointIndex& index) const {
    const auto undivided = static_cast<int>(
        std::count_if(quads.begin(), quads.end(), [](const CIDquad& q) { return !q.divided; }));
    // Up to 1365 undivided cells (1365 * 8 = 10920) this rough figure is enough. The result can
    // therefore be higher than the real number of pieces; it serves only for comparison with
    // kMaxPieces.
    if (undivided * 8 <= kMaxPieces) {
        return undivided * 8;  // no cell makes more than eight: no need to look closer
    }
    int count = 0;
    for (const CIDquad& q : quads) {
        if (!q.divided) {
            count += piecesOf(edgeMidpoints(q, points, index));
        }
    }
    return count;
}

// Where a neighbour is cut finer, its corner lies in the middle of this cell's edge. The ids are
// stored now because the search no longer matches after the jitter, while an id still names the
// moved point. Including that point in the cell's pieces keeps gaps from opening along the edge.
void CbreakSprite::findEdgeMidpoints(PointIndex& index) {
    for (CIDquad& q : quads) {
        if (q.divided) {
            continue;
        }
        const std::array<int, 4> mids = edgeMidpoints(q, points, index);
        q.leftMid = mids[0];
        q.rightMid = mids[1];
        q.topMid = mids[2];
        q.bottomMid = mids[3];
    }
}

void CbreakSprite::jitterPoints() {
    // Infinity marks a point that is no corner of an undivided cell; it gets an offset of 0 below.
    std::vector<float> smallestSide(points.size(), std::numeric_limits<float>::infinity());
    for (const CIDquad& q : quads) {
        if (q.divided) {
            continue;
        }
        const float s =
            points[static_cast<size_t>(q.topRight)].x - points[static_cast<size_t>(q.topLeft)].x;
        for (const int corner : {q.topLeft, q.topRight, q.bottomLeft, q.bottomRight}) {
            float& smallest = smallestSide[static_cast<size_t>(corner)];
            // The smallest adjoining cell decides: a point shared by cells of 40 and 20 moves by
            // 0.25 * 20 = 5, not by 10.
            smallest = std::min(smallest, s);
        }
    }
    // Every offset is drawn before any point moves: the sides above are the unmoved ones.
    std::vector<Cv2> offsets(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const float r = std::isinf(smallestSide[i]) ? 0.0f : 0.25f * smallestSide[i];
        // Only the direction is random, in whole degrees; the distance is the full quarter side.
        const double angle = static_cast<double>(std::rand() % 360) * kPi / 180.0;
        offsets[i] = {static_cast<float>(static_cast<double>(r) * std::cos(angle)),
                      static_cast<float>(static_cast<double>(r) * std::sin(angle))};
    }
    // The outer frame of the grid lies outside the picture, but on some sides by less than
    // the jitter (the bottom row lies on the picture's edge when the height is a whole number
    // of sides): points of the frame move freely, only never into the picture.
    const engine::Size size = getContentSize();
    // Copied before the loop, which moves the first point in its first round.
    const Cv2 topLeft = points.front();
    // Refinement appends its points after the base grid, so the bottom right corner is the last
    // grid point and not the last point of the list.
    const Cv2 bottomRight = points[static_cast<size_t>(gridRows * gridColumns) - 1];
    for (size_t i = 0; i < points.size(); ++i) {
        const Cv2 unmoved = points[i];
        Cv2 p = unmoved + offsets[i];
        if (unmoved.x <= topLeft.x + kPointEpsilon) {
            p.x = std::min(p.x, 0.0f);
        }
        if (unmoved.x >= bottomRight.x - kPointEpsilon) {
            p.x = std::max(p.x, size.width);
        }
        if (unmoved.y >= topLeft.y - kPointEpsilon) {
            p.y = std::max(p.y, size.height);
        }
        // For a bottom row at y = 0, a jitter of +2.5 is pulled back to 0, while -2.5 is kept.
        // Otherwise a strip of the picture would be left without pieces.
        if (unmoved.y <= bottomRight.y + kPointEpsilon) {
            p.y = std::min(p.y, 0.0f);
        }
        points[i] = p;
    }
}

void CbreakSprite::buildPieces() {
    const size_t quadCount = quads.size();
    for (size_t i = 0; i < quadCount; ++i) {
        const CIDquad& q = quads[i];
        if (q.divided) {
            continue;
        }
        // Returns copies on purpose: appending the centre to points further down may move that
        // list's storage.
        auto at = [this](int id) { return points[static_cast<size_t>(id)]; };
        const Cv2 p0 = at(q.topLeft);
        const Cv2 p1 = at(q.topRight);
        const Cv2 p2 = at(q.bottomLeft);
        const Cv2 p3 = at(q.bottomRight);
        if (q.leftMid < 0 && q.rightMid < 0 && q.topMid < 0 && q.bottomMid < 0) {
            // In an unmoved cell the corners of both triangles run counterclockwise with y
            // upwards, and the fan below keeps to the same direction.
            pieces.push_back(piece(p0, p2, p3));
            pieces.push_back(piece(p0, p3, p1));
            continue;
        }
        // The middle of the diagonal between the already moved corners. Each edge of the cell then
        // forms one triangle with it, or two when the edge has a midpoint.
        const Cv2 m = half(p0, p3);
        points.push_back(m);
        if (q.leftMid >= 0) {
            pieces.push_back(piece(m, p0, at(q.leftMid)));
            pieces.push_back(piece(m, at(q.leftMid), p2));
        } else {
            pieces.push_back(piece(m, p0, p2));
        }
        if (q.rightMid >= 0) {
            pieces.push_back(piece(m, p3, at(q.rightMid)));
            pieces.push_back(piece(m, at(q.rightMid), p1));
        } else {
            pieces.push_back(piece(m, p3, p1));
        }
        if (q.topMid >= 0) {
            pieces.push_back(piece(m, at(q.topMid), p0));
            pieces.push_back(piece(m, p1, at(q.topMid)));
        } else {
            pieces.push_back(piece(m, p1, p0));
        }
        if (q.bottomMid >= 0) {
            pieces.push_back(piece(m, p2, at(q.bottomMid)));
            pieces.push_back(piece(m, at(q.bottomMid), p3));
        } else {
            pieces.push_back(piece(m, p2, p3));
        }
    }
    // The picture covers the whole texture, 0 to 1 both ways, v downwards.
    const engine::Size size = getContentSize();
    for (Ctri& tri : pieces) {
        for (int k = 0; k < 3; ++k) {
            // Taken once from the positions before the fall, so a falling piece carries its part
            // of the picture along. In a 100 x 100 picture, (25, 75) maps to (0.25, 0.25), and
            // (-10, 110) maps to (-0.1, -0.1), which the fragment shader blanks.
            tri.texCoord[k] = {tri.pos[k].x / size.width, 1.0f - tri.pos[k].y / size.height};
        }
    }
}

void CbreakSprite::buildMeshAndWire() {
    for (const Ctri& tri : pieces) {
        // The limit on pieces makes this cast fit: 10922 pieces use at most 10922 * 6 = 65532 wire
        // vertices, so the highest index is 65531. Pieces share no vertices, which lets neighbours
        // fall apart.
        const auto base = static_cast<uint16_t>(mesh->positions.size());
        for (int k = 0; k < 3; ++k) {
            mesh->positions.push_back(tri.pos[k]);
            mesh->texCoords.push_back(tri.texCoord[k]);
            mesh->colors.push_back(tri.color[k]);
        }
        mesh->triangles.push_back(
            CIDtriangle{{base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)}});
    }
    for (const Ctri& tri : pieces) {
        const auto base = static_cast<uint16_t>(meshWire->positions.size());
        for (const int k : kWireCorners) {
            meshWire->positions.push_back(tri.pos[k]);
            meshWire->texCoords.push_back(tri.texCoord[k]);
            meshWire->colors.push_back(tri.color[k]);
        }
        for (int line = 0; line < 3; ++line) {
            const auto first = static_cast<uint16_t>(base + 2 * line);
            meshWire->lines.push_back(CIDLine{{first, static_cast<uint16_t>(first + 1)}});
        }
    }
}

void CbreakSprite::shadeCracks() {
    // One in five crack lines catches one of two lights from above.
    const Cv2 lightA{0.7071068f, -0.7071068f};
    const Cv2 lightB{-0.7071068f, -0.7071068f};
    for (const CIDLine& line : meshWire->lines) {
        // Lines passed over keep the white from piece() and show the picture's own colours.
        if (std::rand() % 5 != 1) {
            continue;
        }
        const Cv2 from = meshWire->positions[line.ids[0]];
        const Cv2 to = meshWire->positions[line.ids[1]];
        const Cv2 d = normalised(to - from);
        // The direction turned a quarter clockwise, so the order of a line's ends decides whether
        // it faces a light. Running left, d = (-1, 0) gives n = (0, 1), a = 2.12, b = 1.06 and a
        // brightness of 2.62; running right, both are negative and 0.5 remains. A line without
        // length also gets 0.5.
        const Cv2 n{d.y, -d.x};
        const float a = 3.0f * dot(lightA * -1.0f, n);
        const float b = 1.5f * dot(lightB * -1.0f, n);
        const float ga = a > 0.0f ? 0.5f + a : 0.5f;
        const float gb = b > 0.0f ? 0.5f + b : 0.5f;
        const float g = std::max(ga, gb);
        meshWire->colors[line.ids[0]] = {g, g, g, 1.0f};
        meshWire->colors[line.ids[1]] = {g, g, g, 1.0f};
    }
}

// Sends everything, including the texture coordinates and indices that the fall never changes;
// submitChanges() later replaces only positions and mesh colours.
void CbreakSprite::uploadAll() {
    auto floats = [](const auto& list) { return reinterpret_cast<const float*>(list.data()); };
    auto countOf = [](const auto& list, int per) { return static_cast<int>(list.size()) * per; };
    meshBuffers->submitPosition(floats(mesh->positions), countOf(mesh->positions, 2),
                                GL_STATIC_DRAW);
    meshBuffers->submitColor(floats(mesh->colors), countOf(mesh->colors, 4), GL_STATIC_DRAW);
    meshBuffers->submitTexCoord(floats(mesh->texCoords), countOf(mesh->texCoords, 2),
                                GL_STATIC_DRAW);
    // Reads the triangles as a flat run of 16-bit indices, which needs CIDtriangle to be exactly
    // three packed values, and CIDLine two.
    meshBuffers->submitIndex(reinterpret_cast<const uint16_t*>(mesh->triangles.data()),
                             countOf(mesh->triangles, 3), GL_STATIC_DRAW);
    wireBuffers->submitPosition(floats(meshWire->positions), countOf(meshWire->positions, 2),
                                GL_STATIC_DRAW);
    wireBuffers->submitColor(floats(meshWire->colors), countOf(meshWire->colors, 4),
                             GL_STATIC_DRAW);
    wireBuffers->submitTexCoord(floats(meshWire->texCoords), countOf(meshWire->texCoords, 2),
                                GL_STATIC_DRAW);
    wireBuffers->submitIndex(reinterpret_cast<const uint16_t*>(meshWire->lines.data()),
                             countOf(meshWire->lines, 2), GL_STATIC_DRAW);
}

}  // namespace ens
