// The shatter sprite puts on screen exactly what its mesh and wire draw when sent to GL the
// plain way: every triangle and every line from the vertex lists in memory, through a shader
// that tests the texture coordinate with a branch. Translucent picture, a transform off the
// pixel grid, every blend function a script may choose, cracked and falling.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BreakFixture.h"
#include "BreakPeer.h"
#include "engine/gl/GlProgram.h"
#include "engine/gl/GlStateCache.h"
#include "engine/gl/ShaderSources.h"
#include "engine/gl/VertexArrays.h"
#include "engine/scene/Texture2D.h"

namespace {

using ens::CbreakSprite;
using zeltest::BreakFixture;
using zeltest::Pixel;
using Peer = ens::BreakPeer;

const char* const kFragmentMain = R"(
void main() {
    if (v_texCoord.x < 0.0 || v_texCoord.x > 1.0 || v_texCoord.y < 0.0 || v_texCoord.y > 1.0) {
        gl_FragColor = vec4(0.0, 0.0, 0.0, 0.0);
    } else {
        gl_FragColor = v_color * texture2D(u_texture0, v_texCoord);
    }
}
)";

class BreakSpriteReferenceTest : public BreakFixture {
protected:
    void SetUp() override {
        BreakFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        const std::string vertex =
            engine::texturedVertexSource(engine::GlProgram::kUniformMVPMatrix);
        const std::string fragment = engine::texturedFragmentSource(kFragmentMain);
        reference = engine::GlProgram::createWithSources(vertex.c_str(), fragment.c_str());
        ASSERT_NE(reference, nullptr);
        reference->retain();
    }

    void TearDown() override {
        if (reference != nullptr) {
            reference->release();
        }
        BreakFixture::TearDown();
    }

    // Noise with every kind of alpha: clear, opaque and in between.
    static engine::Texture2D* translucentNoise(int width, int height) {
        return picture(width, height, [](int x, int y) {
            const int alphas[4] = {0, 255, 90, 200};
            return Pixel{std::rand() % 256, std::rand() % 256, std::rand() % 256,
                         alphas[(x / 5 + y / 3) % 4]};
        });
    }

    // Clears the view and draws the sprite's vertex lists from memory as they stand.
    std::vector<unsigned char> drawPlainly(const CbreakSprite& s) {
        const float grey = kClearGrey / 255.0f;
        glClearColor(grey, grey, grey, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        engine::GlStateCache& cache = engine::GlStateCache::getInstance();
        cache.blendFunc(s.getBlendFunc().src, s.getBlendFunc().dst);
        reference->use();
        reference->setUniformsForBuiltins(s.getModelViewTransform());
        if (engine::VertexArrays::isSupported()) {
            engine::VertexArrays::bind(0);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        cache.enableVertexAttribs(engine::kVertexAttribFlagPosColorTex);
        cache.bindTexture2D(s.getTexture()->getName());
        const ens::Cmesh& mesh = *Peer::mesh(s);
        point(mesh.positions.data(), mesh.texCoords.data(), mesh.colors.data());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.triangles.size() * 3),
                       GL_UNSIGNED_SHORT, mesh.triangles.data());
        const ens::CmeshWire& wire = *Peer::meshWire(s);
        point(wire.positions.data(), wire.texCoords.data(), wire.colors.data());
        glLineWidth(1.0f);
        glDrawElements(GL_LINES, static_cast<GLsizei>(wire.lines.size() * 2), GL_UNSIGNED_SHORT,
                       wire.lines.data());
        cache.invalidate();
        glFinish();
        return capture();
    }

    static void point(const ens::Cv2* positions, const ens::Cv2* texCoords,
                      const ens::Cv4* colors) {
        glVertexAttribPointer(engine::kVertexAttribPosition, 2, GL_FLOAT, GL_FALSE, 8, positions);
        glVertexAttribPointer(engine::kVertexAttribTexCoord, 2, GL_FLOAT, GL_FALSE, 8, texCoords);
        glVertexAttribPointer(engine::kVertexAttribColor, 4, GL_FLOAT, GL_FALSE, 16, colors);
    }

    engine::GlProgram* reference = nullptr;
};

// Cracked with and without crack lines, a few steps into a fall and after the first pieces
// have faded away, under each blend function: the frame is the plain drawing's, pixel for
// pixel. (Blending off shows what a hidden wire and faded pieces still write.)
TEST_F(BreakSpriteReferenceTest, FramesMatchThePlainDrawing) {
    struct Blend {
        const char* name;
        engine::BlendFunc func;
    };
    const Blend blends[] = {
        {"straight alpha", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
        {"premultiplied", {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}},
        {"additive", {GL_SRC_ALPHA, GL_ONE}},
        {"off", {GL_ONE, GL_ZERO}},
    };
    struct Frame {
        const char* name;
        bool wire;
        int fallSteps;
    };
    const Frame frameCases[] = {
        {"cracked", true, 0},      {"cracked, wire hidden", false, 0},
        {"falling", true, 4},      {"falling, wire hidden", false, 4},
        {"partly faded", true, 7}, {"partly faded, wire hidden", false, 7},
    };
    CbreakSprite* s = addBreakSprite(translucentNoise(61, 45), 95.3f, 61.7f);
    s->setScale(1.37f);
    s->setRotation(17.0f);
    s->setGridSideLenMax(12);
    s->setGridSideLenMin(2);
    for (const Blend& blend : blends) {
        for (const Frame& f : frameCases) {
            SCOPED_TRACE(::testing::Message() << f.name << ", blending " << blend.name);
            s->setBlendFunc(blend.func);
            std::srand(5);
            s->doCrack();
            if (!f.wire) {
                s->hideMeshWire();
            }
            s->generateDelayTimes(0.5f);
            for (int step = 1; step <= f.fallSteps; ++step) {
                s->updateBreakAction(static_cast<float>(step) * kDelta, kDelta, -600.0f);
            }
            frames(1);
            const std::vector<unsigned char> drawn = capture();
            const std::vector<unsigned char> plain = drawPlainly(*s);
            ASSERT_EQ(drawn.size(), plain.size());
            int differ = 0;
            int background = 0;
            const Pixel grey{kClearGrey, kClearGrey, kClearGrey, 255};
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    differ += at(drawn, x, y) != at(plain, x, y) ? 1 : 0;
                    background += at(plain, x, y) == grey ? 1 : 0;
                }
            }
            EXPECT_EQ(differ, 0);
            // The frame shows the sprite at all, and not over the whole view.
            EXPECT_GT(background, kWidth * kHeight / 4);
            EXPECT_LT(background, kWidth * kHeight - 100) << background;
        }
    }
}

}  // namespace
