// Soak: the bundled soak game under the real Java host (zel-run) with services, SQLite, HTTP,
// the effects and a ping/pong with the game server, and a counting hook preloaded into the
// JVM that knows exactly the native bytes our code holds and the JNI global references it
// made; the game reads it and the Java heap after forced collections every 1000 frames.
// Reported: each measure's growth per 1000 frames after the warm-up, as a least-squares slope
// through medians of runs of samples with twice its standard error as the noise, beside the same
// host running idle frames in the same run. bench_soak [--frames N] [--plant native|java-ref]
// [--samples FILE] [benchmark options]; its last line is the figures of the full soak, in one fixed
// form for scripts.
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Options {
    long frames = 300000;
    std::string plant;    // "", "native" or "java-ref"
    std::string samples;  // where the full soak's samples go, if anywhere
};

Options gOptions;

struct Sample {
    double frame = 0;
    double native = 0;  // live bytes our code allocated
    double blocks = 0;  // and their count
    double refs = 0;    // JNI global references our code holds
    double heap = 0;    // Java heap used after collections
    double lua = 0;     // Lua heap after a full collection
};

struct Soak {
    int status = -1;
    std::vector<Sample> samples;
    long jniWarnings = 0;  // what -Xcheck:jni said
    std::string firstJniWarning;
    std::string last;   // the game's last report line
    std::string sites;  // where the blocks made after the warm-up and still live came from
};

// The first lines of the game's list of live blocks made after the warm-up, each with the
// function of libzelgame that asked for them.
std::string topSites(const fs::path& list) {
    FILE* in = std::fopen(list.c_str(), "r");
    if (in == nullptr) {
        return "";
    }
    std::string out;
    long long blocks = 0, bytes = 0;
    char offset[32];
    for (int shown = 0;
         shown < 8 && std::fscanf(in, "%lld %lld %31s", &blocks, &bytes, offset) == 3; shown++) {
        std::string function = "?";
        const std::string command =
            std::string("addr2line -f -C -e ") + ZEL_LIBRARY + " " + offset + " 2>/dev/null";
        if (FILE* symbol = ::popen(command.c_str(), "r")) {
            char name[512];
            if (std::fgets(name, sizeof name, symbol) != nullptr) {
                function.assign(name, std::strcspn(name, "\n"));
            }
            ::pclose(symbol);
        }
        out += "    " + std::to_string(blocks) + " blocks, " + std::to_string(bytes) + " B at " +
               offset + " " + function.substr(0, 160) + "\n";
    }
    std::fclose(in);
    return out;
}

// A fifth of the run and at least 50,000 frames (60,000 of 300,000) lets caches and logs
// reach their size: the voice engine's call log is full after 42,000.
long warmUpFrames(long frames) {
    return std::max(frames / 5, 50000L);
}

Soak runSoak(long frames, bool idle, const std::string& plant) {
    Soak soak;
    const fs::path writable =
        fs::temp_directory_path() / ("zel-soak-" + std::to_string(::getpid()));
    fs::remove_all(writable);
    fs::create_directories(writable);
    // The hook goes in first so that every allocation passes through it, and again as the
    // JVM's agent for the JNI table; -Xcheck:jni checks every JNI call our code makes.
    const std::string hook = ZEL_SOAK_HOOK;
    const std::string command =
        "LD_PRELOAD=" + hook + " JAVA_TOOL_OPTIONS='-Xms256m -Xcheck:jni -agentpath:" + hook +
        "' ZEL_SOAK_FRAMES=" + std::to_string(frames) + (idle ? " ZEL_SOAK_IDLE=1" : "") +
        (plant.empty() ? "" : " ZEL_SOAK_PLANT=" + plant) + " ZEL_SOAK_DEMO_RES=" + ZEL_DEMO_RES +
        " ZEL_SOAK_SITES=" + (writable / "sites.txt").string() +
        " ZEL_SOAK_WARMUP=" + std::to_string(warmUpFrames(frames)) + " " + ZEL_RUN + " --game " +
        ZEL_SOAK_GAME + " --fixed-dt --writable " + writable.string() +
        (idle ? " --no-server --no-update-server" : "") + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return soak;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        long frame = 0;
        long long native = 0, blocks = 0, refs = 0, heap = 0, lua = 0;
        if (std::sscanf(line,
                        "[soak] frame %ld native %lld blocks %lld jrefs %lld jheap %lld lua %lld",
                        &frame, &native, &blocks, &refs, &heap, &lua) == 6) {
            soak.samples.push_back({static_cast<double>(frame), static_cast<double>(native),
                                    static_cast<double>(blocks), static_cast<double>(refs),
                                    static_cast<double>(heap), static_cast<double>(lua)});
            soak.last = line;
        } else if (std::strstr(line, "WARNING") != nullptr && std::strstr(line, "JNI") != nullptr) {
            if (soak.jniWarnings++ == 0) {
                soak.firstJniWarning = line;
            }
        } else if (std::strstr(line, "FATAL ERROR in native method") != nullptr) {
            soak.jniWarnings++;
            soak.firstJniWarning = line;
        } else if (std::strncmp(line, "[soak] ", 7) == 0) {
            std::fputs(line, stderr);
        }
    }
    const int raw = ::pclose(pipe);
    soak.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    soak.sites = topSites(writable / "sites.txt");
    fs::remove_all(writable);
    return soak;
}

// A least-squares line through one measure after the warm-up: its slope per 1000 frames and
// twice the slope's standard error. The line goes through the median of each run of samples
// (about 24 runs, 10 samples each over 240,000 frames): a transient that happens to be alive
// at one sample (a 270 kB buffer between two uses, a Java result in flight) moves a median
// by nothing, where a leak moves every one.
struct Fit {
    double slope = 0;
    double noise = 0;
};

Fit fitPer1000(const std::vector<Sample>& samples, double warmUp, double Sample::*measure) {
    std::vector<std::pair<double, double>> measured;  // frame, value
    for (const Sample& s : samples) {
        if (s.frame >= warmUp) {
            measured.emplace_back(s.frame, s.*measure);
        }
    }
    const size_t run = std::max<size_t>(1, measured.size() / 24);
    std::vector<std::pair<double, double>> points;
    for (size_t i = 0; i + run <= measured.size(); i += run) {
        std::vector<double> values;
        for (size_t k = i; k < i + run; k++) {
            values.push_back(measured[k].second);
        }
        std::sort(values.begin(), values.end());
        const double median =
            run % 2 == 1 ? values[run / 2] : (values[run / 2 - 1] + values[run / 2]) / 2;
        points.emplace_back((measured[i].first + measured[i + run - 1].first) / 2, median);
    }
    const double n = static_cast<double>(points.size());
    if (points.size() < 3) {
        return {};
    }
    double mx = 0, my = 0;
    for (const auto& [x, y] : points) {
        mx += x / n;
        my += y / n;
    }
    double sxx = 0, sxy = 0;
    for (const auto& [x, y] : points) {
        sxx += (x - mx) * (x - mx);
        sxy += (x - mx) * (y - my);
    }
    const double slope = sxy / sxx;
    double residuals = 0;
    for (const auto& [x, y] : points) {
        const double r = y - my - slope * (x - mx);
        residuals += r * r;
    }
    const double standardError = std::sqrt(residuals / (n - 2) / sxx);
    return {slope * 1000.0, 2 * standardError * 1000.0};
}

// The first sample at or after the warm-up.
const Sample& afterWarmUp(const std::vector<Sample>& samples, double warmUp) {
    for (const Sample& s : samples) {
        if (s.frame >= warmUp) {
            return s;
        }
    }
    return samples.back();
}

std::string gLastLine;
bool gFailed = false;  // a soak that ran did not reach its end

void report(benchmark::State& state, const Soak& soak, long frames, bool main) {
    if (soak.status != 0 || soak.samples.size() < static_cast<size_t>(frames / 1000)) {
        state.SkipWithError("the soak game did not run to its end");
        gFailed = true;
        return;
    }
    const double warmUp = static_cast<double>(warmUpFrames(frames));
    const Fit nativeFit = fitPer1000(soak.samples, warmUp, &Sample::native);
    const Fit blocks = fitPer1000(soak.samples, warmUp, &Sample::blocks);
    const Fit refs = fitPer1000(soak.samples, warmUp, &Sample::refs);
    const Fit heap = fitPer1000(soak.samples, warmUp, &Sample::heap);
    const Fit lua = fitPer1000(soak.samples, warmUp, &Sample::lua);
    const Sample& start = afterWarmUp(soak.samples, warmUp);
    const Sample& end = soak.samples.back();
    state.counters["native_B_per_1000"] = nativeFit.slope;
    state.counters["native_noise_B"] = nativeFit.noise;
    state.counters["native_blocks_per_1000"] = blocks.slope;
    state.counters["java_refs_per_1000"] = refs.slope;
    state.counters["java_heap_B_per_1000"] = heap.slope;
    state.counters["java_heap_noise_B"] = heap.noise;
    state.counters["lua_B_per_1000"] = lua.slope;
    state.counters["xcheck_jni_warnings"] = static_cast<double>(soak.jniWarnings);
    std::printf(
        "%s, %ld frames: native %.0f B in %.0f blocks after warm-up (frame %.0f), %.0f B in "
        "%.0f blocks at the end; %+.1f B/1000 frames (noise %.1f), %+.3f blocks/1000\n",
        main ? "soak" : "idle anchor", frames, start.native, start.blocks, start.frame, end.native,
        end.blocks, nativeFit.slope, nativeFit.noise, blocks.slope);
    std::printf("  java refs %.0f after warm-up, %.0f at the end; %+.3f/1000 frames (noise %.3f)\n",
                start.refs, end.refs, refs.slope, refs.noise);
    std::printf(
        "  java heap after GC %.0f B after warm-up, %.0f B at the end; %+.1f B/1000 frames "
        "(noise %.1f)\n",
        start.heap, end.heap, heap.slope, heap.noise);
    if (!soak.sites.empty()) {
        std::printf("  live at the end, made after the warm-up:\n%s", soak.sites.c_str());
    }
    std::printf("  lua heap %+.1f B/1000 frames (noise %.1f); -Xcheck:jni warnings: %ld%s%s\n",
                lua.slope, lua.noise, soak.jniWarnings, soak.jniWarnings ? "; first: " : "",
                soak.firstJniWarning.c_str());
    if (main && !gOptions.plant.empty()) {
        // What the game plants: 128 B every 125 frames, or one reference every 100 frames.
        const bool native = gOptions.plant == "native";
        const double planted = native ? 1024 : 10;
        const double seen = native ? nativeFit.slope : refs.slope;
        std::printf("  planted %s: %.0f%s/1000 frames, seen %.3f (%.1f %%), within 20 %%: %s\n",
                    gOptions.plant.c_str(), planted, native ? " B" : " refs", seen,
                    seen / planted * 100,
                    std::fabs(seen - planted) <= 0.2 * planted ? "yes" : "no");
    }
    char line[256];
    std::snprintf(line, sizeof line,
                  "soak: native %.1f B/1000 frames, java refs %.3f/1000 frames, java heap %.1f "
                  "B/1000 frames",
                  nativeFit.slope, refs.slope, heap.slope);
    if (main || gLastLine.empty()) {
        gLastLine = line;
    }
    state.SetLabel(soak.last.substr(0, soak.last.find_last_not_of('\n') + 1));
}

// One line per sample: frame, native bytes, blocks, java refs, java heap, Lua heap.
void writeSamples(const std::vector<Sample>& samples, const std::string& path) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        std::fprintf(stderr, "bench_soak: cannot write %s\n", path.c_str());
        return;
    }
    for (const Sample& s : samples) {
        std::fprintf(out, "%.0f %.0f %.0f %.0f %.0f %.0f\n", s.frame, s.native, s.blocks, s.refs,
                     s.heap, s.lua);
    }
    std::fclose(out);
}

void BM_Soak(benchmark::State& state) {
    for (auto _ : state) {
        const Soak soak = runSoak(gOptions.frames, false, gOptions.plant);
        if (!gOptions.samples.empty()) {
            writeSamples(soak.samples, gOptions.samples);
        }
        report(state, soak, gOptions.frames, true);
    }
}

// The anchor: the same host, game, hook and sampling with nothing but frames (a third as
// many, at least 100,000), where our code has nothing to keep.
void BM_SoakIdleFramesAnchor(benchmark::State& state) {
    const long frames = std::max(gOptions.frames / 3, 100000L);
    for (auto _ : state) {
        report(state, runSoak(frames, true, ""), frames, false);
    }
}

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "bench_soak: %s\nusage: bench_soak [--frames N] [--plant native|java-ref] "
                 "[--samples FILE] [benchmark options]\n",
                 why);
    std::exit(2);
}

// Takes the soak's own options out of argv, leaving the benchmark library's.
void parseOptions(int& argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--frames" || arg == "--plant" || arg == "--samples") {
            if (i + 1 >= argc) {
                usage((arg + " needs a value").c_str());
            }
            const std::string value = argv[++i];
            if (arg == "--samples") {
                gOptions.samples = value;
                continue;
            }
            if (arg == "--plant") {
                if (value != "native" && value != "java-ref") {
                    usage(("--plant takes native or java-ref, not '" + value + "'").c_str());
                }
                gOptions.plant = value;
                continue;
            }
            char* rest = nullptr;
            const long frames = std::strtol(value.c_str(), &rest, 10);
            if (rest == value.c_str() || *rest != '\0' || frames < 100000) {
                usage(("--frames needs a whole number of at least 100000, not '" + value + "'")
                          .c_str());
            }
            gOptions.frames = frames;
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
}

}  // namespace

BENCHMARK(BM_SoakIdleFramesAnchor)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Soak)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    parseOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!gLastLine.empty()) {
        std::fflush(stdout);
        std::printf("%s\n", gLastLine.c_str());
    }
    // A filter that leaves both soaks out is no failure: ./zel bench passes one to every bench.
    return gFailed ? 1 : 0;
}
