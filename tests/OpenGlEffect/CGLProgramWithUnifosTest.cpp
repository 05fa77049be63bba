// Setting uniforms by name: each setter reaches its uniform, and names the program lacks
// are remembered as -1 and ignored.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "OpenGlEffect/ensGLProgramWithUnifos.h"
#include "engine/core/RefCounted.h"
#include "gl/GlFixture.h"

namespace {

// Builds a small program from two inline shaders, sends one value through each kind of setter,
// then reads the values back from GL by program handle, so the check does not rely on the
// wrapper's own records. The shaders add every uniform into their outputs, because a linker may
// drop an unused one and its location would then be -1.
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
        // Drained before the base class tears down, so objects released here still find the
        // fixture as the test left it.
        engine::AutoreleasePool::current().clear();
        GlFixture::TearDown();
    }
};

TEST_F(CGLProgramWithUnifosTest, SettersReachTheirUniforms) {
    ens::CGLProgramWithUnifos* program = ens::CGLProgramWithUnifos::create();
    ASSERT_TRUE(program->initWithSources(kVertex, kFragment));
    ASSERT_TRUE(program->link());
    // Comes after link(), since GL assigns uniform locations only at linking.
    program->updateUniforms();
    // glUniform calls act on the program in use, so this must precede the setters.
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
    // Also catches a setter of the wrong type or size, which GL reports as GL_INVALID_OPERATION.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Each read: a uniform, one of its components, and the value passed for it.
    struct Read {
        const char* name;
        size_t component;
        float value;
    };
    // Late components show that whole values arrived: u_v2[1] is the second pair of v2, 7 and 8.
    for (const Read& r : {Read{"u_f", 0, 0.25f}, Read{"u_v3", 2, 3.0f}, Read{"u_v2[1]", 0, 7.0f},
                          Read{"u_v2[1]", 1, 8.0f}, Read{"u_m2", 3, 4.0f}, Read{"u_m3", 8, 9.0f}}) {
        float f[9] = {};
        glGetUniformfv(p, glGetUniformLocation(p, r.name), f);
        EXPECT_EQ(f[r.component], r.value) << r.name << "[" << r.component << "]";
    }
    int i[2] = {};
    glGetUniformiv(p, glGetUniformLocation(p, "u_i"), i);
    EXPECT_EQ(i[0], 3);
    glGetUniformiv(p, glGetUniformLocation(p, "u_iv2"), i);
    EXPECT_EQ(i[1], 10);

    EXPECT_EQ(program->getUniforms().at("u_missing"), -1);
    EXPECT_GE(program->getUniforms().at("u_f"), 0);
    // Seven declared uniforms plus u_missing; the array u_v2 counts once.
    EXPECT_EQ(program->getUniforms().size(), 8u);
}

}  // namespace
