// Soak: the bundled soak game under the real Java host (zel-run) for 300,000 frames with
// service calls every 10 frames, SQLite every 100 and a ping/pong with the game server; the
// game samples the process's native heap in use (malloc), its Lua heap and its resident memory
// every 1000 frames. Reported: growth per 1000 frames after a warm-up, as the least-squares
// slope of each 10,000 frames' lowest sample (the JVM's compiler arenas come and go by
// megabytes; a leak lifts the floor) and of all samples, beside the same host running idle
// frames in the same run (its own floor).
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr long kFrames = 300000;
constexpr long kIdleFrames = 100000;
constexpr long kWarmUp = 30000;

struct Sample {
    double frame = 0;
    double heap = 0;  // malloc'd bytes in use
    double lua = 0;   // Lua heap after a full collection
    double rss = 0;   // resident bytes, Java heap included
};

struct Soak {
    int status = -1;
    std::vector<Sample> samples;
    std::string last;  // the final report line
};

Soak runSoak(long frames, bool idle) {
    Soak soak;
    const fs::path writable =
        fs::temp_directory_path() / ("zel-soak-" + std::to_string(::getpid()));
    fs::remove_all(writable);
    fs::create_directories(writable);
    // The Java heap whole and touched from the start, so resident memory shows what grows
    // outside it.
    const std::string command = std::string("JAVA_TOOL_OPTIONS='-Xms256m -XX:+AlwaysPreTouch' ") +
                                "ZEL_SOAK_FRAMES=" + std::to_string(frames) +
                                (idle ? " ZEL_SOAK_IDLE=1 " : " ") + ZEL_RUN + " --game " +
                                ZEL_SOAK_GAME + " --fixed-dt --writable " + writable.string() +
                                (idle ? " --no-server" : "") + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return soak;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        long frame = 0;
        long long heap = 0, lua = 0, rss = 0;
        if (std::sscanf(line, "[soak] frame %ld heap %lld lua %lld rss %lld", &frame, &heap, &lua,
                        &rss) == 4) {
            soak.samples.push_back({static_cast<double>(frame), static_cast<double>(heap),
                                    static_cast<double>(lua), static_cast<double>(rss)});
            soak.last = line;
        }
    }
    const int raw = ::pclose(pipe);
    soak.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    fs::remove_all(writable);
    return soak;
}

// Bytes per 1000 frames: the least-squares slope of one measure after the warm-up.
double growthPer1000(const std::vector<Sample>& samples, double Sample::*measure) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Sample& s : samples) {
        if (s.frame < kWarmUp)
            continue;
        n += 1;
        sx += s.frame;
        sy += s.*measure;
        sxx += s.frame * s.frame;
        sxy += s.frame * (s.*measure);
    }
    const double denominator = n * sxx - sx * sx;
    return n < 2 || denominator == 0 ? 0 : (n * sxy - sx * sy) / denominator * 1000.0;
}

// The lowest sample of each run of `window` samples (each measure on its own), at the
// window's middle frame.
std::vector<Sample> floors(const std::vector<Sample>& samples, size_t window) {
    std::vector<Sample> out;
    for (size_t i = 0; i + window <= samples.size(); i += window) {
        Sample low = samples[i];
        for (size_t k = i; k < i + window; k++) {
            low.heap = std::min(low.heap, samples[k].heap);
            low.lua = std::min(low.lua, samples[k].lua);
            low.rss = std::min(low.rss, samples[k].rss);
        }
        low.frame = samples[i + window / 2].frame;
        out.push_back(low);
    }
    return out;
}

void report(benchmark::State& state, const Soak& soak, long frames) {
    if (soak.status != 0 || soak.samples.size() < static_cast<size_t>(frames / 1000)) {
        state.SkipWithError("the soak game did not run to its end");
        return;
    }
    const std::vector<Sample> low = floors(soak.samples, 10);
    state.counters["heap_floor_growth_per_1000_frames_B"] = growthPer1000(low, &Sample::heap);
    state.counters["heap_raw_growth_per_1000_frames_B"] =
        growthPer1000(soak.samples, &Sample::heap);
    state.counters["lua_growth_per_1000_frames_B"] = growthPer1000(soak.samples, &Sample::lua);
    state.counters["rss_floor_growth_per_1000_frames_B"] = growthPer1000(low, &Sample::rss);
    for (const Sample& s : soak.samples) {
        if (s.frame >= kWarmUp) {
            state.counters["heap_after_warmup_MB"] = s.heap / 1e6;
            break;
        }
    }
    state.counters["heap_at_end_MB"] = soak.samples.back().heap / 1e6;
    state.SetLabel(soak.last.substr(0, soak.last.find_last_not_of('\n') + 1));
}

void BM_SoakServicesNetworkSqlite(benchmark::State& state) {
    for (auto _ : state)
        report(state, runSoak(kFrames, false), kFrames);
}

// The anchor: the same host, game and sampling with nothing but frames.
void BM_SoakIdleFramesAnchor(benchmark::State& state) {
    for (auto _ : state)
        report(state, runSoak(kIdleFrames, true), kIdleFrames);
}

}  // namespace

BENCHMARK(BM_SoakIdleFramesAnchor)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SoakServicesNetworkSqlite)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
