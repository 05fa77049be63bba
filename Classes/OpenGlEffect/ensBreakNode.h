#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OpenGlEffect/ensGLProgramWithUnifos.h"
#include "OpenGlEffect/ensMesh.h"
#include "OpenGlEffect/ensTypes.h"
#include "engine/gl/Renderer.h"
#include "engine/scene/Action.h"
#include "engine/scene/Sprite.h"

namespace ens {

class PointIndex;
// Reads the internals for tests and the bench (tests/OpenGlEffect/BreakPeer.h); no code of
// the system uses it.
class BreakPeer;
namespace breakEffect {
class CfallOffAction;
}

/// A sprite that can shatter like glass. Whole (state 0) it draws exactly as a plain
/// sprite; doCrack() cuts the picture into pieces, fine around the centre and coarse towards
/// the edges (state 1, drawn as one mesh plus crack lines); a CfallOffAction then drops and
/// fades the pieces (state 2); reSet() makes it whole again. GL thread only.
class CbreakSprite : public engine::Sprite {
public:
    /// Mesh and wire share 16-bit indices over six wire vertices per piece.
    static constexpr int kMaxPieces = 65536 / 6;
    /// Closeness under which two points are the same point.
    static constexpr float kPointEpsilon = 0.0001f;

    /// A new autoreleased sprite with default fields and no picture; null when out of memory.
    static CbreakSprite* create();

    CbreakSprite();
    ~CbreakSprite() override;

    using engine::Sprite::init;
    /// Loads the picture from an image file and prepares the mesh objects. False when the
    /// file is missing or holds no picture (empty, 0 x 0, not decodable): a log line names it,
    /// after `caller` (the script binding passes the script's "file:line: "), and the sprite
    /// stays as it was.
    bool init(const std::string& fileName, const std::string& caller = std::string());
    /// Shows `picture` and prepares the mesh objects. False for a null texture, with a log
    /// line; the sprite stays as it was.
    bool initWithTexture(engine::Texture2D* picture) override;

    /// Cuts the picture into pieces in place; state 1. Ignored before init. Refused (logged,
    /// nothing changes) when gridSideLenMin is under 2 * kPointEpsilon (0, negative, NaN) or
    /// even the uncut grid would need more than kMaxPieces pieces; refinement stops before
    /// it would.
    void doCrack();
    /// Gives every piece a fall delay in [0, maxDelay], small pieces first.
    void generateDelayTimes(float maxDelay) { generateDelayTimeForTris(0.0f, maxDelay); }
    /// Makes the crack lines invisible (wire colours all 0).
    void hideMeshWire();
    /// Whole again: state 0, every action stopped, all pieces dropped.
    void reSet();
    /// 0 whole, 1 cracked, 2 falling.
    int getState() const { return state; }

    /// Side of the cells of the base grid (default 10).
    void setGridSideLenMax(float value) { gridSideLenMax = value; }
    float getGridSideLenMax() const { return gridSideLenMax; }
    /// A cell is refined only while half its side exceeds this (default 10); doCrack refuses
    /// values under 2 * kPointEpsilon.
    void setGridSideLenMin(float value) { gridSideLenMin = value; }
    float getGridSideLenMin() const { return gridSideLenMin; }
    /// Whether each piece's outline is drawn too.
    void setIsDrawDebug(bool value) { isDrawDebug = value; }
    bool getIsDrawDebug() const { return isDrawDebug; }

    /// Whole: a plain sprite. Cracked or falling: queues onDraw(). Then, with debug drawing
    /// on, queues onDrawDebug().
    void draw(engine::Renderer& renderer, const engine::Mat4& transform, uint32_t flags) override;
    /// Draws the mesh and the wire now with the effect's program, one draw call each; a
    /// hidden wire is left out when the blend function keeps the frame for a zero fragment
    /// (the pixels are the same). GL state it touches is restored (enabled attributes) or
    /// left as the state cache knows it.
    void onDraw(const engine::Mat4& transform, uint32_t flags);
    /// Draws every piece's outline now with the debug line primitives.
    void onDrawDebug(const engine::Mat4& transform, uint32_t flags);

    /// Delay of piece i = minDelay + (maxDelay - minDelay) * where its size key lies between
    /// the smallest and the largest; every delay is minDelay when all keys are equal.
    void generateDelayTimeForTris(float minDelay, float maxDelay);
    /// One step of the fall at `time` seconds into it: pieces whose delay has passed speed
    /// up by dt * acceleration, move and fade by 0.15; then the buffers are updated.
    void updateBreakAction(float time, float dt, float acceleration);
    /// Copies the pieces into the mesh and wire lists and uploads what moves: positions of
    /// both, colours of the mesh.
    void updateMeshAndSubmitChange();

private:
    friend class breakEffect::CfallOffAction;
    friend class BreakPeer;

    float gridSideLenMax = 10.0f;
    float gridSideLenMin = 10.0f;
    CGLProgramWithUnifos* program = nullptr;
    Cmesh* mesh = nullptr;
    CmeshWire* meshWire = nullptr;
    CindexVBO* meshBuffers = nullptr;
    CindexVBO* wireBuffers = nullptr;
    int quadRows = 0;
    int quadColumns = 0;
    int gridRows = 0;
    int gridColumns = 0;
    std::vector<Cv2> points;
    std::vector<CIDquad> quads;
    std::vector<Ctri> pieces;
    int state = 0;
    bool isDrawDebug = false;
    // Every wire colour is 0: hideMeshWire ran since the wire was last emptied.
    bool wireHidden = false;
    engine::CustomCommand drawCommand;
    engine::CustomCommand debugDrawCommand;

    void initMesh();
    void releaseMeshObjects();
    // updateMeshAndSubmitChange() limited to what changed: positions when a piece moved,
    // mesh colours when one faded; nothing at all when neither.
    void submitChanges(bool moved, bool faded);
    void clear();

    // The steps of doCrack(), in order.
    bool buildBaseGrid(std::vector<Cv2>* grid, int* rows, int* columns) const;
    void buildBaseQuads();
    void refine(PointIndex& index);
    int pieceBound(PointIndex& index) const;
    void findEdgeMidpoints(PointIndex& index);
    void jitterPoints();
    void buildPieces();
    void buildMeshAndWire();
    void shadeCracks();
    void uploadAll();
};

namespace breakEffect {

/// Drops the pieces of a CbreakSprite under constant acceleration over its duration. On any
/// other node it runs its time and changes nothing.
class CfallOffAction : public engine::ActionInterval {
public:
    /// Units per second squared when none is given.
    static constexpr float kDefaultAcceleration = -600.0f;

    /// A new autoreleased action; null when out of memory or initialisation fails.
    static CfallOffAction* create(float duration, float acceleration = kDefaultAcceleration);

    /// Engine interval set-up, then the acceleration; the fall clock starts at 0.
    bool initWithDuration(float seconds, float fallAcceleration = kDefaultAcceleration);
    /// Marks the sprite as falling (state 2), then starts as any interval action. The fall
    /// clock starts at 0 again, so a finished action can be run once more.
    void startWithTarget(engine::Node* node) override;
    /// `t` in [0, 1]: moves the sprite's pieces to t * duration seconds into the fall.
    void update(float t) override;

private:
    friend class ens::BreakPeer;

    float previousTime = 0.0f;
    float currentTime = 0.0f;
    float acceleration = kDefaultAcceleration;
};

}  // namespace breakEffect

}  // namespace ens
