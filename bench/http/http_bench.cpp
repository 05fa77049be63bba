// A 16 MiB download from the loopback update server to a file: HttpClient against the curl
// command-line tool on the same URL in the same run, and the main loop's longest frame while
// the download runs against as many idle frames (wall time, and the thread's CPU time, which
// leaves out time the shared machine gave to others).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <time.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "engine/core/MainLoop.h"
#include "engine/http/HttpClient.h"
#include "server/update/UpdateServer.h"

namespace {

constexpr size_t kFileBytes = size_t{16} << 20;
constexpr uint64_t kLimit = uint64_t{64} << 20;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU seconds of the calling thread: a frame's own work, without time the thread was not
// running (the machine is shared).
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs one main-loop frame; its wall and CPU seconds.
std::pair<double, double> timedFrame(engine::MainLoop& loop) {
    const Clock::time_point wall = Clock::now();
    const double cpu = threadSeconds();
    loop.mainLoop();
    return {secondsSince(wall), threadSeconds() - cpu};
}

// The server with one 16 MiB file, and a scratch directory; made once.
struct Setup {
    zelupdate::UpdateServer server{[] {
        zelupdate::UpdateServerOptions options;
        std::string bytes(kFileBytes, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>((i * 2654435761u) >> 24);
        }
        options.files.push_back({"big.bin", std::move(bytes)});
        return options;
    }()};
    std::string dir;
    bool ok = false;

    static Setup& instance() {
        static Setup setup;
        return setup;
    }
    std::string url() const { return server.baseUrl() + "/files/big.bin"; }

private:
    Setup() {
        std::string error;
        std::string pattern = (std::filesystem::temp_directory_path() / "zelbench-XXXXXX").string();
        ok = ::mkdtemp(pattern.data()) != nullptr && server.start(0, &error);
        dir = pattern + "/";
    }
    ~Setup() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

// curl's own transfer time (-w time_total, without its process start); negative on failure.
double curlSeconds(const std::string& url, const std::string& out) {
    const std::string command = "curl -sS -o '" + out + "' -w '%{time_total}' '" + url + "'";
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe) {
        return -1.0;
    }
    char text[64] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, pipe.get());
    text[got] = '\0';
    return got > 0 && std::filesystem::file_size(out) == kFileBytes ? std::atof(text) : -1.0;
}

// Each iteration downloads with HttpClient (frames run back to back on this thread, as the GL
// thread runs them) and then with curl; the iteration time is ours.
void BM_DownloadToFileVsCurl(benchmark::State& state) {
    Setup& setup = Setup::instance();
    if (!setup.ok) {
        state.SkipWithError("the update server did not start");
        return;
    }
    engine::MainLoop& loop = engine::MainLoop::getInstance();
    loop.startAnimation();
    loop.resume();
    engine::HttpClient client(
        [&loop](std::function<void()> fn) {
            loop.getScheduler().performFunctionInMainThread(std::move(fn));
        },
        kLimit);
    const std::string target = setup.dir + "ours.bin";
    double ours = 0.0;
    double theirs = 0.0;
    double theirsDurable = 0.0;
    double busyWall = 0.0, busyCpu = 0.0, idleWall = 0.0, idleCpu = 0.0;
    for (auto _ : state) {
        // Both write fresh files: neither pays for freeing the last iteration's.
        state.PauseTiming();
        std::filesystem::remove(target);
        std::filesystem::remove(setup.dir + "curl.bin");
        state.ResumeTiming();
        engine::HttpRequest request;
        request.url = setup.url();
        request.file = target;
        int status = -1;
        uint64_t progressCalls = 0;
        const Clock::time_point began = Clock::now();
        client.start(
            request, [&](uint64_t, uint64_t) { ++progressCalls; },
            [&](const engine::HttpResponse& r) { status = r.status; }, nullptr);
        size_t frames = 0;
        while (status < 0) {
            const auto [wall, cpu] = timedFrame(loop);
            busyWall = std::max(busyWall, wall);
            busyCpu = std::max(busyCpu, cpu);
            ++frames;
            std::this_thread::yield();
        }
        ours += secondsSince(began);
        state.PauseTiming();
        // As many frames with nothing to download: the anchor for the frame times.
        for (size_t i = 0; i < frames; ++i) {
            const auto [wall, cpu] = timedFrame(loop);
            idleWall = std::max(idleWall, wall);
            idleCpu = std::max(idleCpu, cpu);
            std::this_thread::yield();
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(progressCalls);
        if (status != 200 || std::filesystem::file_size(target) != kFileBytes) {
            state.SkipWithError("our download failed");
            return;
        }
        state.PauseTiming();
        const double curl = curlSeconds(setup.url(), setup.dir + "curl.bin");
        if (curl < 0.0) {
            state.SkipWithError("curl failed");
            return;
        }
        theirs += curl;
        // The same durability as ours: curl's file flushed to disk too.
        const Clock::time_point flushStart = Clock::now();
        const int fd = ::open((setup.dir + "curl.bin").c_str(), O_RDONLY);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        theirsDurable += curl + secondsSince(flushStart);
        state.ResumeTiming();
    }
    const double mib = static_cast<double>(state.iterations()) * (kFileBytes >> 20);
    state.counters["ours_MiB_s"] = mib / ours;
    state.counters["curl_MiB_s"] = mib / theirs;
    state.counters["ratio_vs_curl"] = theirs / ours;  // goal >= 0.9
    // Ours syncs the file before renaming it into place; curl followed by an fsync does as much.
    state.counters["ratio_vs_curl_fsync"] = theirsDurable / ours;
    state.counters["frame_cpu_ms_max_downloading"] = busyCpu * 1e3;
    state.counters["frame_cpu_ms_max_idle"] = idleCpu * 1e3;
    state.counters["frame_wall_ms_max_downloading"] = busyWall * 1e3;
    state.counters["frame_wall_ms_max_idle"] = idleWall * 1e3;
}
BENCHMARK(BM_DownloadToFileVsCurl)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
