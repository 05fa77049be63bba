// The effect's buffer set: four GL buffers, counts kept, and nothing uploaded for a count of 0.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <vector>

#include "OpenGlEffect/ensMesh.h"
#include "engine/core/RefCounted.h"
#include "gl/GlFixture.h"

namespace {

// Checks a set of GL buffers through the GL itself: each upload is compared with the count the set
// reports and with the byte size the driver holds. bufferSize binds the buffer, reads its size and
// unbinds it, and the -1 it starts from remains if the query fails. The fixture empties the
// autorelease pool ahead of the base teardown, so sets made by create() are let go first.
GLint bufferSize(GLenum target, GLuint buffer) {
    glBindBuffer(target, buffer);
    GLint size = -1;
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    glBindBuffer(target, 0);
    return size;
}

class CindexVBOTest : public zeltest::GlFixture {
protected:
    void TearDown() override {
        engine::AutoreleasePool::current().clear();
        GlFixture::TearDown();
    }
};

// Each upload stores its count and fills its own buffer; a later count of 0 is stored but
// leaves the buffer as it was.
TEST_F(CindexVBOTest, CountsAndUploads) {
    ens::CindexVBO* vbo = ens::CindexVBO::create();
    const GLuint names[4] = {vbo->getPositionBuffer(), vbo->getTexCoordBuffer(),
                             vbo->getIndexBuffer(), vbo->getColorBuffer()};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(names[i], 0u);
        for (int j = 0; j < i; ++j) {
            EXPECT_NE(names[i], names[j]);
        }
    }
    const std::vector<float> floats(24, 0.5f);
    const std::vector<uint16_t> indices = {0, 1, 2, 2, 1, 3};
    vbo->submitPosition(floats.data(), 8, GL_STATIC_DRAW);
    vbo->submitTexCoord(floats.data(), 6, GL_STATIC_DRAW);
    vbo->submitColor(floats.data(), 16, GL_STREAM_DRAW);
    vbo->submitIndex(indices.data(), 6, GL_STATIC_DRAW);
    EXPECT_EQ(vbo->getPositionFloatCount(), 8);
    EXPECT_EQ(vbo->getTexCoordFloatCount(), 6);
    EXPECT_EQ(vbo->getColorFloatCount(), 16);
    EXPECT_EQ(vbo->getIndexCount(), 6);
    // Sizes are in bytes: 8 floats of 4 bytes make 32, while the 6 indices of 2 bytes make 12.
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, vbo->getPositionBuffer()), 32);
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, vbo->getTexCoordBuffer()), 24);
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, vbo->getColorBuffer()), 64);
    EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, vbo->getIndexBuffer()), 12);

    vbo->submitPosition(nullptr, 0, GL_STREAM_DRAW);
    // A negative count is stored as 0, and the 12 bytes uploaded earlier stay.
    vbo->submitIndex(nullptr, -3, GL_STATIC_DRAW);
    EXPECT_EQ(vbo->getPositionFloatCount(), 0);
    EXPECT_EQ(vbo->getIndexCount(), 0);
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, vbo->getPositionBuffer()), 32);
    EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, vbo->getIndexBuffer()), 12);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Destroying the set deletes its buffers.
TEST_F(CindexVBOTest, DestroyingDeletesTheBuffers) {
    // Made with new, the set has a single reference, so release() destroys it at once, without
    // waiting for a pool.
    auto* vbo = new ens::CindexVBO();
    const GLuint position = vbo->getPositionBuffer();
    const GLuint colour = vbo->getColorBuffer();
    const float data[2] = {1, 2};
    // A generated name counts as a buffer for glIsBuffer only once it has been bound, so the
    // upload must come before the GL_TRUE check.
    vbo->submitPosition(data, 2, GL_STATIC_DRAW);
    EXPECT_EQ(glIsBuffer(position), GL_TRUE);
    vbo->release();
    EXPECT_EQ(glIsBuffer(position), GL_FALSE);
    EXPECT_EQ(glIsBuffer(colour), GL_FALSE);
}

}  // namespace
