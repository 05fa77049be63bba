// Steps 3 to 13 of the launch sequence on a 1 MB script archive (source and bytecode, sealed
// as a whole and entry by entry; bytecode with only the entries sealed), against compiling the same source once with luaL_loadbuffer in the same run;
// GL view creation and JVM start are reported on their own.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "AppDelegate.h"
#include "ConfigParser.h"
#include "ScriptPacker.h"
#include "engine/core/MainLoop.h"
#include "engine/files/FileSearch.h"
#include "engine/gl/GlSurface.h"
#include "engine/script/ScriptEngine.h"
#include "engine/zip/Md5.h"
#include "support/Jvm.h"
#include "zel/build_settings.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Builds a Lua module with a 40-entry table. Ids start at index * 100, so they stay distinct
// between modules: index 2 gives 200 to 239. `return M` has to come last, because Lua accepts a
// return only as the final statement of a block.
std::string moduleSource(int index) {
    std::string text = "local M = {}\nlocal items = {";
    for (int i = 0; i < 40; ++i) {
        text += "{id = " + std::to_string(index * 100 + i) + ", name = \"item" +
                std::to_string(i) + "\"},\n";
    }
    text += "}\nfunction M.count() return #items end\nreturn M\n";
    return text;
}

// The script folder, the three packed game roots built from it, and the text of all modules joined
// for the reference compile. main.lua is not part of that text.
struct Game {
    std::string sourceDir;
    std::string sourceGame;
    std::string bytecodeGame;
    std::string bytecodeEntriesGame;
    std::string concatenated;
};

// A game folder holding src/main.lua and a sealed lib/launcher.lib of about 1 MB of scripts.
std::string makeGame(const std::string& root, const std::string& sourceDir, bool bytecode,
                     bool sealArchive = true) {
    ScriptPacker packer;
    packer.key = ZEL_SCRIPT_KEY;
    // The explicit length hashes exactly 16 bytes, without looking for a terminator.
    packer.sign = engine::Md5::hex(std::string_view(ZEL_SCRIPT_SIGN, 16));
    packer.encryptEntries = true;
    packer.signArchive = sealArchive;
    packer.bytecode = bytecode;
    std::string error;
    // ofstream creates no directories, so src has to exist before main.lua is opened.
    fs::create_directories(root + "/src");
    std::ofstream(root + "/src/main.lua") << "-- entry\n";
    // A failed pack is only reported on stderr; the root is returned either way.
    if (!packer.packToFile(sourceDir, root + "/lib/launcher.lib", error)) {
        std::fprintf(stderr, "pack failed: %s\n", error.c_str());
    }
    return root;
}

Game& game() {
    // Built once, on the first call, and shared by the launch benchmarks. They call game() while
    // evaluating the arguments to launch(), so generating and packing stay outside the timed
    // intervals.
    static Game g = [] {
        Game made;
        const std::string base = (fs::temp_directory_path() / "zel-launch-bench").string();
        // Clears the previous run's output, so that stale modules cannot end up in the new
        // archives.
        fs::remove_all(base);
        made.sourceDir = base + "/scripts";
        fs::create_directories(made.sourceDir + "/game");
        std::string main = "local n = 0\n";
        // Adds modules until the joined text, do/end wrappers included, reaches 1,048,576 bytes;
        // the last module may overshoot.
        for (int i = 0; made.concatenated.size() < (1u << 20); ++i) {
            const std::string source = moduleSource(i);
            std::ofstream(made.sourceDir + "/game/m" + std::to_string(i) + ".lua") << source;
            // The do/end block keeps each module's `return` legal in the middle of the joined
            // chunk, and scopes its locals so they don't add up to Lua's limit of 200 per
            // function.
            made.concatenated += "do\n" + source + "end\n";
            // Only m0, m50, m100 and so on are required by main.lua, whereas the reference
            // compiles every module.
            if (i % 50 == 0) {
                main += "n = n + require('game.m" + std::to_string(i) + "').count()\n";
            }
        }
        // Written after the loop, since the require lines are collected there.
        std::ofstream(made.sourceDir + "/main.lua") << main << "launched = n\n";
        made.sourceGame = makeGame(base + "/source", made.sourceDir, false);
        made.bytecodeGame = makeGame(base + "/bytecode", made.sourceDir, true);
        made.bytecodeEntriesGame = makeGame(base + "/bytecode-entries", made.sourceDir, true, false);
        return made;
    }();
    return g;
}

// The shared singletons are reset first, so that an iteration does not start from the state its
// predecessor left; the paths are set after the reset and before the delegate runs. All of this
// counts towards the measured launch.
void launchOnce(const std::string& root) {
    engine::ScriptEngine::getInstance().reset();
    ConfigParser::purge();
    engine::FileSearch& files = engine::FileSearch::getInstance();
    files.reset();
    files.setResourceRoot(root);
    files.setSearchPaths({root + "/", root + "/src/"});
    AppDelegate app;
    app.applicationDidFinishLaunching();
}

void launch(benchmark::State& state, const std::string& root) {
    engine::MainLoop& loop = engine::MainLoop::getInstance();
    // Created before timing starts and kept in the main loop, so later launch benchmarks reuse it.
    if (loop.getGlSurface() == nullptr) {
        loop.setGlSurface(engine::GlSurface::create("bench", 0, 0, 64, 64));
    }
    // Reference: one compile of the same source, measured now.
    lua_State* L = luaL_newstate();
    const auto start = Clock::now();
    // This compiles without running anything; the resulting chunk is freed with the state by
    // lua_close.
    luaL_loadbuffer(L, game().concatenated.data(), game().concatenated.size(), "all");
    const double reference = std::chrono::duration<double>(Clock::now() - start).count();
    lua_close(L);
    // A separate clock around the whole loop provides the average needed for the ratio. Ten
    // launches in 0.5 s give 50 ms each; against a 25 ms reference the ratio is 2.
    const auto began = Clock::now();
    for (auto _ : state) {
        launchOnce(root);
    }
    const double perLaunch = std::chrono::duration<double>(Clock::now() - began).count() /
                             static_cast<double>(state.iterations());
    state.counters["reference_compile_ms"] = reference * 1e3;
    state.counters["ratio_to_reference"] = perLaunch / reference;
}

void BM_LaunchSourceArchive(benchmark::State& state) { launch(state, game().sourceGame); }
void BM_LaunchBytecodeArchive(benchmark::State& state) { launch(state, game().bytecodeGame); }
// Entries sealed, the archive itself plain: one decryption pass instead of two.
void BM_LaunchBytecodeEntriesSealed(benchmark::State& state) {
    launch(state, game().bytecodeEntriesGame);
}

void BM_GlViewCreation(benchmark::State& state) {
    for (auto _ : state) {
        engine::GlSurface* view = engine::GlSurface::create("bench", 0, 0, 1334, 750);
        benchmark::DoNotOptimize(view);
        // Deletion is inside the loop, so the figure covers creating and destroying the view.
        delete view;
    }
}

// A JVM starts once per process, so this is one timed start.
void BM_JvmStart(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(zeltest::startJvm(zeltest::hostJar()));
        // With UseManualTime the library reports this value, so it has to be set in each
        // iteration.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

}  // namespace

BENCHMARK(BM_LaunchSourceArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchBytecodeArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchBytecodeEntriesSealed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlViewCreation)->Unit(benchmark::kMillisecond);
// The fixed count of 1 keeps the library from repeating the body to gather more time.
BENCHMARK(BM_JvmStart)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
