// Save -> first new frame of `zel-run --window --watch` on the demo, beside the anchor
// measured in the same runs: zel-run's start -> first frame. Each run starts the host (with
// both servers) on a private Xvfb, waits for its first frame, saves a demo script once and
// waits for the relaunch's first frame; both figures are the host's own lines, medians of
// the runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"
#include "window/HostProcess.h"
#include "window/XServer.h"

namespace {

namespace fs = std::filesystem;

// The seconds in "[host] first frame shown S s after <what>" found after `from`; -1 if none.
double secondsAfter(zeltest::HostProcess& host, const std::string& what, size_t from) {
    const std::string tail = " s after " + what;
    const size_t end = host.waitFor(tail, from);
    if (end == std::string::npos) {
        return -1.0;
    }
    const std::string text = host.text();
    const size_t start = text.rfind(' ', end - 1);
    return std::atof(text.substr(start + 1, end - start - 1).c_str());
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 7;
    zeltest::XServer x;
    if (!x.ready()) {
        std::fprintf(stderr, "bench_watch: Xvfb did not start (./zel deps installs it)\n");
        return 1;
    }
    zeltest::TempDir game;
    for (const char* entry : {"config.json", "src", "res", "proto"}) {
        fs::copy(fs::path(ZEL_DEMO_DIR) / entry, fs::path(game.str()) / entry,
                 fs::copy_options::recursive);
    }
    std::vector<double> starts;
    std::vector<double> saves;
    for (int run = 0; run < runs; ++run) {
        zeltest::HostProcess host("--window --watch --game " + game.str(),
                                  "DISPLAY=" + x.displayName());
        const double start = secondsAfter(host, "zel-run started", 0);
        // Let the first launch settle, so the save does not race its start-up.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::ofstream(game / "src/demo/hud.lua", std::ios::app) << "-- saved\n";
        const double save = secondsAfter(host, "the save", 0);
        if (start < 0 || save < 0) {
            std::fprintf(stderr, "bench_watch: run %d printed no first frame:\n%s\n", run,
                         host.text().c_str());
            return 1;
        }
        starts.push_back(start);
        saves.push_back(save);
    }
    const double anchor = median(starts);
    const double loop = median(saves);
    std::printf("zel-run --window --watch on the demo, %d runs, medians:\n", runs);
    std::printf("  zel-run start -> first frame   %.3f s (anchor)\n", anchor);
    std::printf("  save -> first new frame        %.3f s (%.2f of the anchor; goal under 0.3 s)\n",
                loop, anchor > 0 ? loop / anchor : 0.0);
    return 0;
}
