// Cost of the liquid scene per frame: the three-faucet scene in steady state and at the
// particle limit (wall time here; instructions with --callgrind under valgrind), and drawing
// at the limit as disc quads against the fans in one call and one fan per particle, on the
// headless view.
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/MainLoop.h"
#include "engine/gl/GlSurface.h"
#include "engine/gl/Mat4.h"
#include "engine/gl/MatrixStack.h"
#include "liquidfun/Faucet.h"
#include "liquidfun/Settings.h"
#include "particles/ParticleWorld.h"

namespace {

using zelframe::Faucet;

constexpr float kFrame = 1.0f / 30.0f;
// Frames before measuring: long enough for the first particles to reach their drains and
// the count to level off (or reach the limit).
constexpr int kWarmUpFrames = 1800;

// The scene of the figures: three faucets of the given rate, all pouring.
std::unique_ptr<Faucet> faucetScene(int rate) {
    std::srand(1);
    auto faucet = std::make_unique<Faucet>();
    for (int x : {-50, 0, 50}) {
        faucet->AddFaucet(20, 60, x, 100, rate);
    }
    for (int i = 0; i < 3; ++i) {
        faucet->GetEmitter(i)->stepLock = true;
    }
    return faucet;
}

// One frame without drawing: the world step, emission for the main loop's 1/30 s (set in
// main), drains and kill field.
void frame(Faucet& faucet) {
    faucet.Step(&zelframe::settings, false);
}

std::unique_ptr<Faucet> warmScene(int rate) {
    std::unique_ptr<Faucet> faucet = faucetScene(rate);
    for (int i = 0; i < kWarmUpFrames; ++i) {
        frame(*faucet);
    }
    return faucet;
}

void BM_FaucetFrame(benchmark::State& state) {
    std::unique_ptr<Faucet> faucet = warmScene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        frame(*faucet);
    }
    state.counters["particles"] = faucet->GetParticleSystem()->GetParticleCount();
}
BENCHMARK(BM_FaucetFrame)->ArgName("rate")->Arg(240)->Arg(2000)->Unit(benchmark::kMicrosecond);

// Drawing at the limit (2000 particles) into the view, each draw between a clear and a
// glFinish that waits for the software renderer: the water alone the three ways the drawer
// can issue it, the whole scene (nine invisible walls and the water as quads), and the empty
// frame (the clear and the wait alone, the floor under every other figure). All five are
// taken in turn within each iteration, the order rotating, so that the figure and its
// anchors share the loop and the data. The iteration time is the water's as quads; the
// counters are each draw's median over the iterations, the ratios of those medians, and the
// same ratios with the empty frame's median taken off both sides ("net").
using Drawing = zelframe::GLESDebugDraw::ParticleDrawing;

double median(std::vector<double> samples) {
    if (samples.empty()) {
        return 0.0;
    }
    const size_t middle = samples.size() / 2;
    std::nth_element(samples.begin(), samples.begin() + static_cast<long>(middle), samples.end());
    return samples[middle];
}

void BM_DrawAtLimit(benchmark::State& state) {
    std::unique_ptr<Faucet> faucet = warmScene(2000);
    zelframe::GLESDebugDraw& drawer = faucet->GetDrawer();
    drawer.drawRatio = 1.0f / faucet->GetDefaultViewZoom();
    const particles::ParticleSystem* system = faucet->GetParticleSystem();
    engine::MatrixStack& stack = engine::MatrixStack::getInstance();
    stack.reset();
    stack.load(engine::MatrixKind::Projection,
               engine::Mat4::orthographic(-240, 240, -200, 120, -1024, 1024));
    stack.load(engine::MatrixKind::ModelView, engine::Mat4::scaling(8.0f, 8.0f));
    enum Draw { kQuads, kFanBatch, kFanEach, kScene, kEmpty, kDraws };
    auto drawOnce = [&](int which) {
        const auto start = std::chrono::steady_clock::now();
        glClear(GL_COLOR_BUFFER_BIT);
        if (which == kScene) {
            drawer.setParticleDrawing(Drawing::kDiscQuads);
            faucet->DrawDebugData();
        } else if (which != kEmpty) {
            const Drawing drawings[] = {Drawing::kDiscQuads, Drawing::kFanBatch, Drawing::kFanEach};
            drawer.setParticleDrawing(drawings[which]);
            drawer.DrawParticles(system->GetPositionBuffer(), system->GetRadius(), nullptr,
                                 system->GetParticleCount());
        }
        glFinish();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };
    for (int which = 0; which < kDraws; ++which) {
        drawOnce(which);  // programs built, buffers grown
    }
    std::vector<double> ms[kDraws];
    int round = 0;
    for (auto _ : state) {
        for (int k = 0; k < kDraws; ++k) {
            const int which = (round + k) % kDraws;
            ms[which].push_back(drawOnce(which));
        }
        state.SetIterationTime(ms[kQuads].back() / 1000.0);
        ++round;
    }
    double medians[kDraws];
    for (int which = 0; which < kDraws; ++which) {
        medians[which] = median(ms[which]);
    }
    const double quads = medians[kQuads], empty = medians[kEmpty];
    auto ratio = [](double a, double b) { return b > 0.0 ? a / b : 0.0; };
    state.counters["particles"] = system->GetParticleCount();
    state.counters["quads_ms"] = quads;
    state.counters["fan_batch_ms"] = medians[kFanBatch];
    state.counters["fan_each_ms"] = medians[kFanEach];
    state.counters["scene_ms"] = medians[kScene];
    state.counters["empty_ms"] = empty;
    state.counters["fan_batch/quads"] = ratio(medians[kFanBatch], quads);
    state.counters["fan_each/quads"] = ratio(medians[kFanEach], quads);
    state.counters["net_fan_batch/quads"] = ratio(medians[kFanBatch] - empty, quads - empty);
    state.counters["net_fan_each/quads"] = ratio(medians[kFanEach] - empty, quads - empty);
}
BENCHMARK(BM_DrawAtLimit)->UseManualTime()->Unit(benchmark::kMillisecond);

// Creating a particle in a full system (which replaces the one closest to expiry), against one
// pass over all particles' positions in the same run: the cost of compacting the arrays
// for every new particle. Arg: the particle limit.
particles::ParticleSystem* fullSystem(particles::ParticleWorld& world, int limit) {
    particles::ParticleSystemDef def;
    def.radius = 0.035f;
    def.maxCount = limit;
    particles::ParticleSystem* system = world.CreateParticleSystem(def);
    particles::ParticleDef particle;
    for (int i = 0; i < limit; ++i) {
        particle.position.Set(static_cast<float>(i % 100), static_cast<float>(i / 100));
        particle.lifetime = 30.0f + static_cast<float>(i % 1200) / 60.0f;
        system->CreateParticle(particle);
    }
    return system;
}

void BM_CreateAtLimit(benchmark::State& state) {
    particles::ParticleWorld world(b2Vec2(0.0f, 0.0f));
    particles::ParticleSystem* system = fullSystem(world, static_cast<int>(state.range(0)));
    particles::ParticleDef particle;
    particle.lifetime = 40.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(system->CreateParticle(particle));
    }
}
BENCHMARK(BM_CreateAtLimit)->ArgName("limit")->Arg(2000)->Arg(20000);

void BM_PassOverParticles(benchmark::State& state) {
    particles::ParticleWorld world(b2Vec2(0.0f, 0.0f));
    particles::ParticleSystem* system = fullSystem(world, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        float sum = 0.0f;
        const b2Vec2* p = system->GetPositionBuffer();
        for (int32_t i = 0; i < system->GetParticleCount(); ++i) {
            sum += p[i].x;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PassOverParticles)->ArgName("limit")->Arg(2000)->Arg(20000);

// `--callgrind steady|limit FRAMES`: warms the scene up uninstrumented, then runs FRAMES
// frames with callgrind's instrumentation on (run under valgrind --instr-atstart=no).
int runForCallgrind(const char* which, int frames) {
    const int rate = std::strcmp(which, "limit") == 0 ? 2000 : 240;
    std::unique_ptr<Faucet> faucet = warmScene(rate);
    CALLGRIND_START_INSTRUMENTATION;
    for (int i = 0; i < frames; ++i) {
        frame(*faucet);
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf("%s: %d frames measured, %d particles\n", which, frames,
                faucet->GetParticleSystem()->GetParticleCount());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The drawer's program needs a context even when nothing is drawn.
    std::unique_ptr<engine::GlSurface> surface(engine::GlSurface::create("bench", 0, 0, 480, 320));
    // Every frame's delta is 1/30 s from here on: one frame of the loop sets it.
    engine::MainLoop& loop = engine::MainLoop::getInstance();
    loop.setFixedDeltaTime(kFrame);
    loop.mainLoop();
    if (argc == 4 && std::strcmp(argv[1], "--callgrind") == 0) {
        return runForCallgrind(argv[2], std::atoi(argv[3]));
    }
    if (!surface) {
        std::fprintf(stderr, "no headless GL view: drawing figures are skipped\n");
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
