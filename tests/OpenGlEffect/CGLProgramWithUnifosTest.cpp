// Setting uniforms by name: each setter reaches its uniform, and names the program lacks
// are remembered as -1 and ignored.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "OpenGlEffect/ensGLProgramWithUnifos.h"
#include "engine/core/RefCounted.h"
#include "gl/GlFixture.h"

namespace {

const char* const kVertex = R"(
attribute vec4 a_position;
uniform mat3 u_m3;
uniform vec2 u_v2[2];
void main() {
    gl_Position = a_position + vec4(u_m3[0] + vec3(u_v2[0], 0.0) + vec3(u_v2[1], 0.0), 0.0);
}
)";

const char* const kFragment = R"(
precision mediump float;
uniform float u_f;
uniform int u_i;
uniform vec3 u_v3;
uniform ivec2 u_iv2;
uniform mat2 u_m2;
void main() {
    gl_FragColor = vec4(u_f + float(u_i) + float(u_iv2.x) + u_m2[0][0], u_v3);
}
)";

class CGLProgramWithUnifosTest : public zeltest::GlFixture {
protected:
    void TearDown() override {
        engine::AutoreleasePool::current().clear();
        GlFixture::TearDown();
    }
};

TEST_F(CGLProgramWithUnifosTest, SettersReachTheirUniforms) {
    ens::CGLProgramWithUnifos* program = ens::CGLProgramWithUnifos::create();
    ASSERT_TRUE(program->initWithSources(kVertex, kFragment));
    ASSERT_TRUE(program->link());
    program->updateUniforms();
    program->use();
    const GLuint p = program->getProgram();

    program->passUnifoValue1f("u_f", 0.25f);
    program->passUnifoValue1i("u_i", 3);
    const float v3[3] = {1, 2, 3};
    program->passUnifoValueNfv("u_v3", v3, 3);
    const float v2[4] = {5, 6, 7, 8};
    program->passUnifoValueNfvN("u_v2", v2, 2, 2);
    const int iv2[2] = {9, 10};
    program->passUnifoValueNiv("u_iv2", iv2, 2);
    const float m2[4] = {1, 2, 3, 4};
    program->passUnifoValueMatrixNfv("u_m2", m2, 2);
    const float m3[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    program->passUnifoValueMatrixNfv("u_m3", m3, 3);
    program->passUnifoValue1f("u_missing", 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    float f[9] = {};
    int i[2] = {};
    glGetUniformfv(p, glGetUniformLocation(p, "u_f"), f);
    EXPECT_EQ(f[0], 0.25f);
    glGetUniformiv(p, glGetUniformLocation(p, "u_i"), i);
    EXPECT_EQ(i[0], 3);
    glGetUniformfv(p, glGetUniformLocation(p, "u_v3"), f);
    EXPECT_EQ(f[2], 3.0f);
    glGetUniformfv(p, glGetUniformLocation(p, "u_v2[1]"), f);
    EXPECT_EQ(f[0], 7.0f);
    EXPECT_EQ(f[1], 8.0f);
    glGetUniformiv(p, glGetUniformLocation(p, "u_iv2"), i);
    EXPECT_EQ(i[1], 10);
    glGetUniformfv(p, glGetUniformLocation(p, "u_m2"), f);
    EXPECT_EQ(f[3], 4.0f);
    glGetUniformfv(p, glGetUniformLocation(p, "u_m3"), f);
    EXPECT_EQ(f[8], 9.0f);

    EXPECT_EQ(program->getUniforms().at("u_missing"), -1);
    EXPECT_GE(program->getUniforms().at("u_f"), 0);
    EXPECT_EQ(program->getUniforms().size(), 8u);
}

}  // namespace
