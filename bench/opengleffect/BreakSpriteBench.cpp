// doCrack of a 512 x 512 sprite (smallest side 2, grid side 16) and one frame of the fall
// with every piece moving, each beside the hardware floor for the same data measured in this
// run: a memcpy of the bytes the step produces, and a glBufferData of them.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "OpenGlEffect/ensBreakNode.h"
#include "engine/core/RefCounted.h"
#include "engine/gl/GlSurface.h"
#include "engine/scene/Texture2D.h"

namespace {

using Clock = std::chrono::steady_clock;
using ens::CbreakSprite;

constexpr int kSide = 512;
constexpr double kFrameSeconds = 1.0 / 30.0;

struct Setup {
    std::unique_ptr<engine::GlSurface> surface;
    CbreakSprite* sprite = nullptr;
    size_t crackBytes = 0;  // every vertex list doCrack fills
    size_t frameBytes = 0;  // what one frame of the fall copies and uploads
    double memcpyCrackSeconds = 0;
    double memcpyFrameSeconds = 0;
};

Setup& setup() {
    static Setup s;
    return s;
}

// The best of several timed runs of `work`, in seconds.
template <typename Work>
double bestOf(int runs, int repeats, Work&& work) {
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        const auto start = Clock::now();
        for (int i = 0; i < repeats; ++i) {
            work();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::min(best, seconds / repeats);
    }
    return best;
}

bool prepare() {
    Setup& s = setup();
    s.surface.reset(engine::GlSurface::create("bench", 0, 0, 64, 64));
    if (!s.surface) {
        return false;
    }
    std::vector<unsigned char> rgba(static_cast<size_t>(kSide) * kSide * 4, 200);
    s.sprite = CbreakSprite::create();
    s.sprite->retain();
    s.sprite->initWithTexture(engine::Texture2D::createWithRgba(rgba.data(), kSide, kSide));
    s.sprite->setGridSideLenMin(2);
    s.sprite->setGridSideLenMax(16);
    s.sprite->doCrack();
    const size_t pieces = s.sprite->getPieces().size();
    // Mesh: 3 vertices, wire: 6, each a position, a texture coordinate and a colour.
    s.crackBytes = pieces * 9 * (2 + 2 + 4) * sizeof(float);
    // Mesh positions and colours, wire positions.
    s.frameBytes = pieces * (3 * (2 + 4) + 6 * 2) * sizeof(float);
    std::vector<char> from(s.crackBytes, 1);
    std::vector<char> to(s.crackBytes, 0);
    s.memcpyCrackSeconds = bestOf(5, 200, [&] {
        std::memcpy(to.data(), from.data(), s.crackBytes);
        benchmark::DoNotOptimize(to.data());
    });
    s.memcpyFrameSeconds = bestOf(5, 200, [&] {
        std::memcpy(to.data(), from.data(), s.frameBytes);
        benchmark::DoNotOptimize(to.data());
    });
    std::printf("pieces %zu, crack data %zu bytes, frame data %zu bytes\n", pieces, s.crackBytes,
                s.frameBytes);
    return true;
}

void BM_DoCrack(benchmark::State& state) {
    Setup& s = setup();
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        s.sprite->doCrack();
        total += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double perCrack = total / static_cast<double>(state.iterations());
    state.counters["pieces"] = static_cast<double>(s.sprite->getPieces().size());
    state.counters["x_memcpy"] = perCrack / s.memcpyCrackSeconds;
    state.counters["of_frame"] = perCrack / kFrameSeconds;
}
BENCHMARK(BM_DoCrack)->Unit(benchmark::kMillisecond);

void BM_FallFrame(benchmark::State& state) {
    Setup& s = setup();
    s.sprite->doCrack();  // delays 0: every piece moves from the first update
    float time = 0;
    const auto dt = static_cast<float>(kFrameSeconds);
    double total = 0;
    for (auto _ : state) {
        time += dt;
        const auto start = Clock::now();
        s.sprite->updateBreakAction(time, dt, -600.0f);
        total += std::chrono::duration<double>(Clock::now() - start).count();
    }
    glFinish();
    const double perFrame = total / static_cast<double>(state.iterations());
    state.counters["pieces"] = static_cast<double>(s.sprite->getPieces().size());
    state.counters["x_memcpy"] = perFrame / s.memcpyFrameSeconds;
    state.counters["of_frame"] = perFrame / kFrameSeconds;
}
BENCHMARK(BM_FallFrame)->Unit(benchmark::kMicrosecond);

// The floors themselves, as rows of their own.
void BM_MemcpyCrackData(benchmark::State& state) {
    const size_t bytes = setup().crackBytes;
    std::vector<char> from(bytes, 1);
    std::vector<char> to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MemcpyCrackData)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFrameData(benchmark::State& state) {
    const size_t bytes = setup().frameBytes;
    std::vector<char> from(bytes, 1);
    std::vector<char> to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MemcpyFrameData)->Unit(benchmark::kMicrosecond);

// glBufferData of one frame's bytes into three buffers, as the fall uploads them.
void BM_UploadFrameData(benchmark::State& state) {
    const size_t bytes = setup().frameBytes;
    std::vector<char> data(bytes, 1);
    GLuint buffers[3] = {0, 0, 0};
    glGenBuffers(3, buffers);
    const size_t parts[3] = {bytes / 3, bytes / 3 * 2 - bytes / 3, bytes - bytes / 3 * 2};
    for (auto _ : state) {
        size_t offset = 0;
        for (int i = 0; i < 3; ++i) {
            glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(parts[i]), data.data() + offset,
                         GL_STREAM_DRAW);
            offset += parts[i];
        }
    }
    glFinish();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(3, buffers);
}
BENCHMARK(BM_UploadFrameData)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!prepare()) {
        std::fprintf(stderr, "no headless GL context: nothing to measure\n");
        return 0;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    setup().sprite->release();
    engine::AutoreleasePool::current().clear();
    setup().surface.reset();
    return 0;
}
