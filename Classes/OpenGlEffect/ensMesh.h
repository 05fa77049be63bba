#pragma once

#include <cstdint>
#include <vector>

#include "OpenGlEffect/ensTypes.h"
#include "engine/core/RefCounted.h"

namespace ens {

/// The corners of a piece in the order its six wire vertices (three lines) take them.
constexpr int kWireCorners[6] = {0, 1, 1, 2, 2, 0};

/// The triangle mesh of a cracked sprite: three vertices per piece, never shared.
class Cmesh : public engine::RefCounted {
public:
    /// A new autoreleased, empty mesh.
    static Cmesh* create();

    /// Empties the four lists.
    void clear();

    std::vector<Cv2> positions;
    std::vector<Cv2> texCoords;
    std::vector<Cv4> colors;
    std::vector<CIDtriangle> triangles;
};

/// The crack lines of a cracked sprite: six vertices (three lines) per piece.
class CmeshWire : public engine::RefCounted {
public:
    /// A new autoreleased, empty wire.
    static CmeshWire* create();

    /// Empties the four lists.
    void clear();

    std::vector<Cv2> positions;
    std::vector<Cv2> texCoords;
    std::vector<Cv4> colors;
    std::vector<CIDLine> lines;
};

/// Four GL buffers (position, texture coordinate, index, colour) and what was last uploaded
/// to each. Made and destroyed with a current GL context, on the GL thread.
class CindexVBO : public engine::RefCounted {
public:
    /// A new autoreleased set of buffers.
    static CindexVBO* create();

    CindexVBO();
    ~CindexVBO() override;

    /// Stores the count and, when it is not 0, uploads `floatCount` floats (GL_STATIC_DRAW
    /// or GL_STREAM_DRAW as `usage`). Counts below 0 count as 0.
    void submitPosition(const float* data, int floatCount, uint32_t usage);
    /// The same for texture coordinates.
    void submitTexCoord(const float* data, int floatCount, uint32_t usage);
    /// The same for colours.
    void submitColor(const float* data, int floatCount, uint32_t usage);
    /// The same for `count` 16-bit indices, into the element buffer.
    void submitIndex(const uint16_t* data, int count, uint32_t usage);

    /// Nothing to draw: every count 0. The buffers keep their names and storage.
    void clear();

    uint32_t getPositionBuffer() const { return positionBuffer; }
    uint32_t getTexCoordBuffer() const { return texCoordBuffer; }
    uint32_t getIndexBuffer() const { return indexBuffer; }
    uint32_t getColorBuffer() const { return colorBuffer; }

    /// Indices in the element buffer.
    int getIndexCount() const { return indexCount; }
    /// Floats in the position buffer.
    int getPositionFloatCount() const { return positionFloatCount; }
    /// Floats in the texture-coordinate buffer.
    int getTexCoordFloatCount() const { return texCoordFloatCount; }
    /// Floats in the colour buffer.
    int getColorFloatCount() const { return colorFloatCount; }

private:
    uint32_t positionBuffer = 0;
    uint32_t texCoordBuffer = 0;
    uint32_t indexBuffer = 0;
    uint32_t colorBuffer = 0;
    int indexCount = 0;
    int positionFloatCount = 0;
    int texCoordFloatCount = 0;
    int colorFloatCount = 0;
};

}  // namespace ens
