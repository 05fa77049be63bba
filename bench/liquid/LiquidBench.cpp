// Cost of the liquid scene per frame: the three-faucet scene in steady state and at the
// particle limit (wall time here; instructions with --callgrind under valgrind), and drawing
// at the limit batched against one draw call per particle, on the headless view.
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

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

// Drawing the scene at the limit (2000 particles, nine invisible walls) into the view and
// waiting for the software renderer to finish; arg 1 batches the particles into one call.
void BM_DrawAtLimit(benchmark::State& state) {
    std::unique_ptr<Faucet> faucet = warmScene(2000);
    zelframe::GLESDebugDraw& drawer = faucet->GetDrawer();
    drawer.drawRatio = 1.0f / faucet->GetDefaultViewZoom();
    drawer.setBatchParticles(state.range(0) == 1);
    engine::MatrixStack& stack = engine::MatrixStack::getInstance();
    stack.reset();
    stack.load(engine::MatrixKind::Projection,
               engine::Mat4::orthographic(-240, 240, -200, 120, -1024, 1024));
    stack.load(engine::MatrixKind::ModelView, engine::Mat4::scaling(8.0f, 8.0f));
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        faucet->DrawDebugData();
        glFinish();
    }
    state.counters["particles"] = faucet->GetParticleSystem()->GetParticleCount();
}
BENCHMARK(BM_DrawAtLimit)->ArgName("batched")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
