// The shatter sprite's costs on the headless view: drawing a 512 x 512 sprite whole, cracked
// (crack lines shown and hidden) and falling, each frame beside the same picture drawn as one
// textured quad in the same loop (medians of both, each ended by glFinish), and the sprite's
// triangles and lines alone in a flat colour, the rasteriser's floor for them; doCrack and
// one step of the fall beside a memcpy of the bytes the step produces (and the step beside
// the glBufferData of those bytes).
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "BreakPeer.h"
#include "OpenGlEffect/ensBreakNode.h"
#include "engine/core/RefCounted.h"
#include "engine/gl/GlStateCache.h"
#include "engine/gl/GlSurface.h"
#include "engine/gl/Mat4.h"
#include "engine/gl/MatrixStack.h"
#include "engine/gl/ProgramCache.h"
#include "engine/gl/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneRunner.h"
#include "engine/scene/Texture2D.h"

namespace {

using Clock = std::chrono::steady_clock;
using ens::CbreakSprite;

constexpr int kSide = 512;
// Room around the picture for the ring of cells that reaches past it.
constexpr int kView = kSide + 64;
constexpr double kFrameSeconds = 1.0 / 30.0;
constexpr float kFallStep = 1.0f / 30.0f;
// Updates of a fall, from a fresh crack, in which every piece moves and still shows.
constexpr int kVisibleFallSteps = 6;

struct Setup {
    std::unique_ptr<engine::GlSurface> surface;
    engine::Texture2D* picture = nullptr;
    engine::Scene* scene = nullptr;
    CbreakSprite* sprite = nullptr;
    GLuint quadBuffer = 0;
    size_t pieces = 0;
};

Setup& setup() {
    static Setup s;
    return s;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> samples) {
    if (samples.empty()) {
        return 0.0;
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// An opaque picture with detail everywhere, so no part of it samples cheaper than another.
engine::Texture2D* makePicture() {
    std::vector<unsigned char> rgba;
    rgba.reserve(static_cast<size_t>(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            rgba.push_back(static_cast<unsigned char>(x / 2));
            rgba.push_back(static_cast<unsigned char>(y / 2));
            rgba.push_back(static_cast<unsigned char>((x ^ y) & 0xff));
            rgba.push_back(255);
        }
    }
    return engine::Texture2D::createWithRgba(rgba.data(), kSide, kSide);
}

// The anchor's vertices: the picture's square in view coordinates with the texture over it,
// as x, y, u, v for the strip bottom-left, bottom-right, top-left, top-right.
GLuint makeQuadBuffer() {
    const float lo = (kView - kSide) / 2.0f;
    const float hi = lo + kSide;
    const float vertices[16] = {lo, lo, 0, 1, hi, lo, 1, 1, lo, hi, 0, 0, hi, hi, 1, 0};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return buffer;
}

bool prepare() {
    Setup& s = setup();
    s.surface.reset(engine::GlSurface::create("bench", 0, 0, kView, kView));
    if (!s.surface) {
        return false;
    }
    glViewport(0, 0, kView, kView);
    engine::MatrixStack::getInstance().reset();
    engine::MatrixStack::getInstance().load(
        engine::MatrixKind::Projection,
        engine::SceneRunner::projectionFor({static_cast<float>(kView), static_cast<float>(kView)}));
    s.picture = makePicture();
    s.picture->retain();
    s.scene = engine::Scene::create();
    s.scene->retain();
    s.sprite = CbreakSprite::create();
    s.sprite->initWithTexture(s.picture);
    s.sprite->setPosition(kView / 2.0f, kView / 2.0f);
    s.sprite->setGridSideLenMin(2);
    s.sprite->setGridSideLenMax(16);
    s.scene->addChild(s.sprite);
    s.quadBuffer = makeQuadBuffer();
    std::srand(1);
    s.sprite->doCrack();
    s.pieces = ens::BreakPeer::pieces(*s.sprite).size();
    // A first frame gives the sprite its model-view transform.
    engine::Renderer& renderer = engine::Renderer::getInstance();
    renderer.beginFrame();
    s.scene->visit(renderer, engine::Mat4::identity(), 0);
    renderer.render();
    glFinish();
    s.sprite->reSet();
    std::printf("%d x %d sprite, sides 16 and 2: %zu pieces, %zu crack lines\n", kSide, kSide,
                s.pieces, s.pieces * 3);
    return true;
}

// Clears the view and waits for it, outside any timed span.
void clearView() {
    glClearColor(0.15f, 0.15f, 0.15f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
}

// The anchor: the picture as one textured quad from a static buffer, with the engine's
// position-texture-colour program and the sprite's blending.
void drawQuad() {
    const Setup& s = setup();
    engine::GlProgram* program = engine::ProgramCache::getInstance().getProgram(
        engine::ProgramCache::kPositionTextureColorNoMV);
    engine::GlStateCache& cache = engine::GlStateCache::getInstance();
    program->use();
    program->setUniformsForBuiltins(engine::Mat4::identity());
    cache.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    cache.bindTexture2D(s.picture->getName());
    cache.enableVertexAttribs(engine::kVertexAttribFlagPosition |
                              engine::kVertexAttribFlagTexCoord);
    glVertexAttrib4f(engine::kVertexAttribColor, 1, 1, 1, 1);
    glBindBuffer(GL_ARRAY_BUFFER, s.quadBuffer);
    glVertexAttribPointer(engine::kVertexAttribPosition, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glVertexAttribPointer(engine::kVertexAttribTexCoord, 2, GL_FLOAT, GL_FALSE, 16,
                          reinterpret_cast<const void*>(8));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// The sprite's scene drawn as a frame draws it.
void drawScene() {
    engine::Renderer& renderer = engine::Renderer::getInstance();
    renderer.beginFrame();
    setup().scene->visit(renderer, engine::Mat4::identity(), 0);
    renderer.render();
}

// The counters a subject timed beside an anchor reports under: its median, the anchor's, and
// their ratio.
struct BesideNames {
    const char* subject;
    const char* anchor;
    const char* ratio;
};

// Reports the medians of `runs` and `anchors` in the unit `scale` gives, their ratio, and the
// subject's share of a 30 fps frame.
void reportBesideAnchor(benchmark::State& state, const std::vector<double>& runs,
                        const std::vector<double>& anchors, const BesideNames& names,
                        double scale) {
    const double runMedian = median(runs);
    const double anchorMedian = median(anchors);
    state.counters[names.subject] = runMedian * scale;
    state.counters[names.anchor] = anchorMedian * scale;
    state.counters[names.ratio] = runMedian / anchorMedian;
    state.counters["of_30fps"] = runMedian / kFrameSeconds;
}

// Times, in every iteration, one anchor frame and one frame of `subject` (after `before`,
// untimed), each from a cleared view to glFinish; reports the medians and their ratio.
template <typename Before, typename Subject>
void frameBesideQuad(benchmark::State& state, Before&& before, Subject&& subject) {
    std::vector<double> quad;
    std::vector<double> frame;
    for (auto _ : state) {
        clearView();
        auto start = Clock::now();
        drawQuad();
        glFinish();
        quad.push_back(secondsSince(start));

        before();
        clearView();
        start = Clock::now();
        subject();
        glFinish();
        const double seconds = secondsSince(start);
        frame.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    reportBesideAnchor(state, frame, quad, {"frame_ms", "quad_ms", "x_quad"}, 1e3);
}

void BM_DrawWhole(benchmark::State& state) {
    setup().sprite->reSet();
    frameBesideQuad(
        state, [] {}, drawScene);
}
BENCHMARK(BM_DrawWhole)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DrawCracked(benchmark::State& state) {
    CbreakSprite* sprite = setup().sprite;
    std::srand(1);
    sprite->doCrack();
    if (state.range(0) == 0) {
        sprite->hideMeshWire();
    }
    frameBesideQuad(
        state, [] {}, drawScene);
    sprite->reSet();
}
BENCHMARK(BM_DrawCracked)
    ->ArgName("wire")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A frame of the fall with every piece moving and still showing, crack lines shown (wire 1)
// or hidden (wire 0): the step and the drawing. Every kVisibleFallSteps frames the sprite is
// cracked afresh, untimed.
void BM_DrawFalling(benchmark::State& state) {
    CbreakSprite* sprite = setup().sprite;
    const bool wire = state.range(0) != 0;
    int step = kVisibleFallSteps;
    frameBesideQuad(
        state,
        [&] {
            if (step == kVisibleFallSteps) {
                std::srand(1);
                sprite->doCrack();  // delays 0: every piece moves from the first update
                if (!wire) {
                    sprite->hideMeshWire();
                }
                step = 0;
            }
            ++step;
        },
        [&] {
            sprite->updateBreakAction(static_cast<float>(step) * kFallStep, kFallStep,
                                      ens::breakEffect::CfallOffAction::kDefaultAcceleration);
            drawScene();
        });
    sprite->reSet();
}
BENCHMARK(BM_DrawFalling)
    ->ArgName("wire")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The crack's triangles (wire 0) or lines (wire 1) from the sprite's own buffers in one flat
// colour, without texture, test or blending: what the rasteriser takes for those primitives.
void BM_DrawFlat(benchmark::State& state) {
    CbreakSprite* sprite = setup().sprite;
    std::srand(1);
    sprite->doCrack();
    const bool wire = state.range(0) != 0;
    const ens::CindexVBO& buffers =
        wire ? *ens::BreakPeer::wireBuffers(*sprite) : *ens::BreakPeer::meshBuffers(*sprite);
    engine::GlProgram* flat =
        engine::ProgramCache::getInstance().getProgram(engine::ProgramCache::kPositionUColor);
    frameBesideQuad(
        state, [] {},
        [&] {
            engine::GlStateCache& cache = engine::GlStateCache::getInstance();
            flat->use();
            flat->setUniformsForBuiltins(sprite->getModelViewTransform());
            flat->setUniform4f(flat->getUniformLocation("u_color"), 1, 1, 1, 1);
            cache.blendFunc(GL_ONE, GL_ZERO);
            cache.enableVertexAttribs(engine::kVertexAttribFlagPosition);
            glBindBuffer(GL_ARRAY_BUFFER, buffers.getPositionBuffer());
            glVertexAttribPointer(engine::kVertexAttribPosition, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers.getIndexBuffer());
            glDrawElements(wire ? GL_LINES : GL_TRIANGLES, buffers.getIndexCount(),
                           GL_UNSIGNED_SHORT, nullptr);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        });
    sprite->reSet();
}
BENCHMARK(BM_DrawFlat)
    ->ArgName("wire")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Median seconds of a memcpy of `bytes` from a buffer written just before (in cache, as the
// data of the step it stands beside) into one that exists already.
double memcpyMedian(size_t bytes, int samples) {
    std::vector<char> to(bytes, 0);
    std::vector<double> runs;
    for (int i = 0; i < samples; ++i) {
        std::vector<char> from(bytes, static_cast<char>(i));
        const auto start = Clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        runs.push_back(secondsSince(start));
    }
    return median(runs);
}

// Times `step` in every iteration beside a memcpy of `bytes` in the same loop (and whatever
// `alongside` times for itself); reports the medians and their ratio.
template <typename Step, typename Alongside>
void stepBesideMemcpy(benchmark::State& state, size_t bytes, Step&& step, Alongside&& alongside) {
    std::vector<double> runs;
    std::vector<double> copies;
    for (auto _ : state) {
        copies.push_back(memcpyMedian(bytes, 1));
        alongside();
        const auto start = Clock::now();
        step();
        const double seconds = secondsSince(start);
        runs.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    reportBesideAnchor(state, runs, copies, {"step_us", "memcpy_us", "x_memcpy"}, 1e6);
}

void BM_DoCrack(benchmark::State& state) {
    CbreakSprite* sprite = setup().sprite;
    // Mesh: 3 vertices, wire: 6, each a position, a texture coordinate and a colour.
    const size_t bytes = setup().pieces * 9 * (2 + 2 + 4) * sizeof(float);
    stepBesideMemcpy(
        state, bytes, [&] { sprite->doCrack(); }, [] {});
    sprite->reSet();
}
BENCHMARK(BM_DoCrack)->UseManualTime()->Unit(benchmark::kMillisecond);

// One update of the fall with every piece moving, without drawing: the copy into the vertex
// lists and their upload; beside it in the same loop, glBufferData of the same bytes into
// three buffers, as the step uploads them.
void BM_FallStep(benchmark::State& state) {
    CbreakSprite* sprite = setup().sprite;
    std::srand(1);
    sprite->doCrack();
    // Mesh positions and colours, wire positions.
    const size_t parts[3] = {setup().pieces * 3 * 2 * sizeof(float),
                             setup().pieces * 3 * 4 * sizeof(float),
                             setup().pieces * 6 * 2 * sizeof(float)};
    const size_t bytes = parts[0] + parts[1] + parts[2];
    const std::vector<char> data(bytes, 1);
    GLuint buffers[3] = {0, 0, 0};
    glGenBuffers(3, buffers);
    std::vector<double> uploads;
    float time = 0;
    stepBesideMemcpy(
        state, bytes,
        [&] {
            time += kFallStep;
            sprite->updateBreakAction(time, kFallStep,
                                      ens::breakEffect::CfallOffAction::kDefaultAcceleration);
        },
        [&] {
            const auto start = Clock::now();
            size_t offset = 0;
            for (int i = 0; i < 3; ++i) {
                glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
                glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(parts[i]),
                             data.data() + offset, GL_STREAM_DRAW);
                offset += parts[i];
            }
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            uploads.push_back(secondsSince(start));
        });
    glFinish();
    glDeleteBuffers(3, buffers);
    state.counters["upload_us"] = median(uploads) * 1e6;
    state.counters["x_upload"] = state.counters["step_us"] / state.counters["upload_us"];
    sprite->reSet();
}
BENCHMARK(BM_FallStep)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!prepare()) {
        std::fprintf(stderr, "no headless GL context: nothing to measure\n");
        return 0;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Setup& s = setup();
    glDeleteBuffers(1, &s.quadBuffer);
    s.scene->release();
    s.picture->release();
    engine::AutoreleasePool::current().clear();
    s.surface.reset();
    return 0;
}
