// The mesh and wire vertex lists of the shatter effect and the GL buffers they go to.
#include "OpenGlEffect/ensMesh.h"

#include <GLES2/gl2.h>

#include "engine/gl/GlError.h"

namespace ens {

namespace {

// Keeps the effect's vertex lists in memory and copies vertex and index data into four GL buffers.
// Cmesh and CmeshWire only hold lists, while CindexVBO owns the buffer names from constructor to
// destructor. Its four submit methods share one upload helper, which records the element count
// even when nothing is sent, so the counts tell what there is to draw.
template <typename T>
T* autoreleased(T* object) {
    object->autorelease();
    return object;
}

// Stores the count and uploads only when there is something to upload.
void upload(uint32_t target, uint32_t buffer, const void* data, int count, size_t elementSize,
            uint32_t usage, int* storedCount) {
    *storedCount = count > 0 ? count : 0;
    // The buffer's earlier contents stay in GL here; only the stored 0 marks them as not to be
    // drawn.
    if (*storedCount == 0) {
        return;
    }
    glBindBuffer(target, buffer);
    // The size is in bytes: 6 floats give 24. Widening to size_t before multiplying keeps a large
    // count from overflowing int.
    glBufferData(target, static_cast<GLsizeiptr>(static_cast<size_t>(*storedCount) * elementSize),
                 data, usage);
    // With a buffer left bound, later code passing client memory pointers would have them read as
    // offsets into it.
    glBindBuffer(target, 0);
    ENGINE_CHECK_GL_ERROR();
}

}  // namespace

Cmesh* Cmesh::create() {
    return autoreleased(new Cmesh());
}

void Cmesh::clear() {
    positions.clear();
    texCoords.clear();
    colors.clear();
    triangles.clear();
}

CmeshWire* CmeshWire::create() {
    return autoreleased(new CmeshWire());
}

void CmeshWire::clear() {
    positions.clear();
    texCoords.clear();
    colors.clear();
    lines.clear();
}

CindexVBO* CindexVBO::create() {
    return autoreleased(new CindexVBO());
}

CindexVBO::CindexVBO() {
    GLuint names[4] = {0, 0, 0, 0};
    glGenBuffers(4, names);
    positionBuffer = names[0];
    texCoordBuffer = names[1];
    indexBuffer = names[2];
    colorBuffer = names[3];
}

CindexVBO::~CindexVBO() {
    const GLuint names[4] = {positionBuffer, texCoordBuffer, indexBuffer, colorBuffer};
    glDeleteBuffers(4, names);
}

// Only the counts change, so a later submit can reuse the same buffer names.
void CindexVBO::clear() {
    indexCount = 0;
    positionFloatCount = 0;
    texCoordFloatCount = 0;
    colorFloatCount = 0;
}

void CindexVBO::submitPosition(const float* data, int floatCount, uint32_t usage) {
    upload(GL_ARRAY_BUFFER, positionBuffer, data, floatCount, sizeof(float), usage,
           &positionFloatCount);
}

void CindexVBO::submitTexCoord(const float* data, int floatCount, uint32_t usage) {
    upload(GL_ARRAY_BUFFER, texCoordBuffer, data, floatCount, sizeof(float), usage,
           &texCoordFloatCount);
}

void CindexVBO::submitColor(const float* data, int floatCount, uint32_t usage) {
    upload(GL_ARRAY_BUFFER, colorBuffer, data, floatCount, sizeof(float), usage, &colorFloatCount);
}

// `count` is in indices, not triangles or lines: two triangles are 6 indices, 12 bytes.
void CindexVBO::submitIndex(const uint16_t* data, int count, uint32_t usage) {
    upload(GL_ELEMENT_ARRAY_BUFFER, indexBuffer, data, count, sizeof(uint16_t), usage, &indexCount);
}

}  // namespace ens
