// A 16 MiB download from the loopback update server to a file: HttpClient against the curl
// command-line tool on the same URL in the same run, and the main loop's longest frame while
// the download runs against its longest idle frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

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
    double longestBusy = 0.0;
    double longestIdle = 0.0;
    for (auto _ : state) {
        // Idle frames first: the anchor for the frame times.
        for (int i = 0; i < 200; ++i) {
            const Clock::time_point start = Clock::now();
            loop.mainLoop();
            longestIdle = std::max(longestIdle, secondsSince(start));
        }
        engine::HttpRequest request;
        request.url = setup.url();
        request.file = target;
        int status = -1;
        uint64_t progressCalls = 0;
        const Clock::time_point began = Clock::now();
        client.start(
            request, [&](uint64_t, uint64_t) { ++progressCalls; },
            [&](const engine::HttpResponse& r) { status = r.status; }, nullptr);
        while (status < 0) {
            const Clock::time_point start = Clock::now();
            loop.mainLoop();
            longestBusy = std::max(longestBusy, secondsSince(start));
            std::this_thread::yield();
        }
        ours += secondsSince(began);
        benchmark::DoNotOptimize(progressCalls);
        if (status != 200 || std::filesystem::file_size(target) != kFileBytes) {
            state.SkipWithError("our download failed");
            return;
        }
        state.PauseTiming();
        const double curl = curlSeconds(setup.url(), setup.dir + "curl.bin");
        state.ResumeTiming();
        if (curl < 0.0) {
            state.SkipWithError("curl failed");
            return;
        }
        theirs += curl;
    }
    const double mib = static_cast<double>(state.iterations()) * (kFileBytes >> 20);
    state.counters["ours_MiB_s"] = mib / ours;
    state.counters["curl_MiB_s"] = mib / theirs;
    state.counters["ratio_vs_curl"] = theirs / ours;  // goal >= 0.9
    state.counters["longest_frame_ms_downloading"] = longestBusy * 1e3;
    state.counters["longest_frame_ms_idle"] = longestIdle * 1e3;
}
BENCHMARK(BM_DownloadToFileVsCurl)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
