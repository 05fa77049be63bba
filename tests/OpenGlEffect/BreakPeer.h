#pragma once

// Read access to what the shatter sprite and its fall action keep to themselves, for the
// tests that check the crack's geometry and buffers (and the bench that draws those buffers).

#include <vector>

#include "OpenGlEffect/ensBreakNode.h"

namespace ens {

/// The sprite's and the action's internals, read-only.
class BreakPeer {
public:
    /// The points: the base grid row by row from the top, then the added ones.
    static const std::vector<Cv2>& points(const CbreakSprite& s) { return s.points; }
    /// The refinement cells, in the order they were made.
    static const std::vector<CIDquad>& quads(const CbreakSprite& s) { return s.quads; }
    /// The pieces.
    static const std::vector<Ctri>& pieces(const CbreakSprite& s) { return s.pieces; }
    static int gridRows(const CbreakSprite& s) { return s.gridRows; }
    static int gridColumns(const CbreakSprite& s) { return s.gridColumns; }
    static int quadRows(const CbreakSprite& s) { return s.quadRows; }
    static int quadColumns(const CbreakSprite& s) { return s.quadColumns; }
    /// Null before init, as are the wire and both buffer sets.
    static const Cmesh* mesh(const CbreakSprite& s) { return s.mesh; }
    static const CmeshWire* meshWire(const CbreakSprite& s) { return s.meshWire; }
    static const CindexVBO* meshBuffers(const CbreakSprite& s) { return s.meshBuffers; }
    static const CindexVBO* wireBuffers(const CbreakSprite& s) { return s.wireBuffers; }
    /// Null before init or when the program failed to build.
    static CGLProgramWithUnifos* program(const CbreakSprite& s) { return s.program; }

    static float acceleration(const breakEffect::CfallOffAction& a) { return a.acceleration; }
    static float previousTime(const breakEffect::CfallOffAction& a) { return a.previousTime; }
    static float currentTime(const breakEffect::CfallOffAction& a) { return a.currentTime; }
};

}  // namespace ens
