// Steps 3 to 13 of the launch sequence on script archives of 1, 4 and 16 MB of scripts
// (bytecode sealed as a whole and entry by entry, read on 1, 2 and 4 threads; source, and
// bytecode with only the entries sealed, on 4), against anchors timed in the same loop, one
// after the other in alternating order, each figure a median: LuaJIT loading every chunk of
// the archive from memory and keeping each function (as a launch must) in a fresh state, the
// same dropping each function, and XXTEA alone over the archive's and the entries'
// ciphertexts. Making and closing Lua states is kept out of every measured span. GL view
// creation and JVM start are reported on their own.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "AppDelegate.h"
#include "ConfigParser.h"
#include "LaunchFixtures.h"
#include "engine/core/MainLoop.h"
#include "engine/files/FileSearch.h"
#include "engine/gl/GlSurface.h"
#include "engine/script/ScriptEngine.h"
#include "engine/zip/Xxtea.h"
#include "support/Jvm.h"
#include "zel/build_settings.h"

using zelframe::AppDelegate;
using zelframe::ConfigParser;
using namespace launchbench;

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> runs) {
    if (runs.empty()) {
        return 0.0;
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

template <typename Work>
double secondsOf(Work&& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// LuaJIT's own loading of every chunk in a fresh state (made before, closed after the span):
// each function kept in one table with the collector stopped, as the launch keeps them, or
// dropped at once.
double luajitLoad(const Contents& contents, bool keep) {
    lua_State* L = luaL_newstate();
    const double seconds = secondsOf([&] {
        lua_gc(L, LUA_GCSTOP, 0);
        lua_createtable(L, static_cast<int>(contents.chunks.size()), 0);
        for (size_t i = 0; i < contents.chunks.size(); ++i) {
            const std::vector<unsigned char>& chunk = contents.chunks[i];
            luaL_loadbuffer(L, reinterpret_cast<const char*>(chunk.data()), chunk.size(),
                            ("@" + contents.names[i]).c_str());
            if (keep) {
                lua_rawseti(L, -2, static_cast<int>(i) + 1);
            } else {
                lua_pop(L, 1);
            }
        }
        lua_gc(L, LUA_GCRESTART, 0);
    });
    lua_close(L);
    return seconds;
}

// XXTEA alone over ciphertexts (copied before the span): what a layer of seals costs at least.
double xxteaAlone(const std::vector<const std::vector<unsigned char>*>& ciphertexts) {
    std::vector<std::vector<unsigned char>> work;
    for (const std::vector<unsigned char>* bytes : ciphertexts) {
        work.push_back(*bytes);
    }
    return secondsOf([&] {
        for (std::vector<unsigned char>& bytes : work) {
            benchmark::DoNotOptimize(
                engine::Xxtea::decryptInPlace(bytes.data(), bytes.size(), ZEL_SCRIPT_KEY, 16));
        }
    });
}

// Everything before step 3 of a fresh launch, outside the measured span: the previous Lua
// state is closed here.
void prepareLaunch(const std::string& root) {
    engine::ScriptEngine::getInstance().reset();
    ConfigParser::purge();
    engine::FileSearch& files = engine::FileSearch::getInstance();
    files.reset();
    files.setResourceRoot(root);
    files.setSearchPaths({root + "/", root + "/src/"});
}

void launch(benchmark::State& state, Packing packing) {
    const int megabytes = static_cast<int>(state.range(0));
    const auto threads = static_cast<unsigned>(state.range(1));
    const std::string root = gameFor(megabytes, packing);
    engine::MainLoop& loop = engine::MainLoop::getInstance();
    if (loop.getGlSurface() == nullptr) {
        loop.setGlSurface(engine::GlSurface::create("bench", 0, 0, 64, 64));  // step 2 skipped
    }
    const std::vector<unsigned char> archiveFile = readFile(root + "/lib/launcher.lib");
    const Contents contents = contentsOf(archiveFile);
    std::vector<const std::vector<unsigned char>*> archiveLayer;
    if (!contents.archiveCiphertext.empty()) {
        archiveLayer.push_back(&contents.archiveCiphertext);
    }
    std::vector<const std::vector<unsigned char>*> entryLayer;
    for (const std::vector<unsigned char>& bytes : contents.entryCiphertexts) {
        entryLayer.push_back(&bytes);
    }

    std::vector<double> launches, keeps, drops, archiveXxtea, entryXxtea;
    bool anchorsFirst = false;
    for (auto _ : state) {
        auto anchors = [&] {
            keeps.push_back(luajitLoad(contents, true));
            drops.push_back(luajitLoad(contents, false));
            archiveXxtea.push_back(xxteaAlone(archiveLayer));
            entryXxtea.push_back(xxteaAlone(entryLayer));
        };
        if (anchorsFirst) {
            anchors();
        }
        prepareLaunch(root);
        engine::ScriptEngine::getInstance().setArchiveThreads(threads);
        AppDelegate app;
        const double seconds = secondsOf([&] { app.applicationDidFinishLaunching(); });
        state.SetIterationTime(seconds);
        launches.push_back(seconds);
        if (!anchorsFirst) {
            anchors();
        }
        anchorsFirst = !anchorsFirst;
    }
    lua_State* L = engine::ScriptEngine::getInstance().getLuaState();
    lua_getglobal(L, "launched");
    if (lua_tointeger(L, -1) <= 0) {
        state.SkipWithError("the scripts did not run");
    }
    lua_pop(L, 1);
    const double launchMs = median(launches) * 1e3;
    const double keepMs = median(keeps) * 1e3;
    const double archiveXxteaMs = median(archiveXxtea) * 1e3;
    state.counters["archive_MB"] = static_cast<double>(archiveFile.size()) / (1 << 20);
    state.counters["threads"] = threads;
    state.counters["launch_ms"] = launchMs;
    state.counters["anchor_keep_ms"] = keepMs;
    state.counters["x_anchor_keep"] = launchMs / keepMs;
    state.counters["anchor_drop_ms"] = median(drops) * 1e3;
    state.counters["xxtea_archive_ms"] = archiveXxteaMs;
    state.counters["xxtea_entries_ms"] = median(entryXxtea) * 1e3;
    // What cannot overlap: the archive layer's one serial chain, then LuaJIT's own load.
    state.counters["floor_ms"] = archiveXxteaMs + keepMs;
    state.counters["x_floor"] = launchMs / (archiveXxteaMs + keepMs);
}

void BM_LaunchSourceBothSeals(benchmark::State& state) {
    launch(state, Packing::kSourceBothSeals);
}
void BM_LaunchBytecodeBothSeals(benchmark::State& state) {
    launch(state, Packing::kBytecodeBothSeals);
}
// Entries sealed, the archive itself plain: one decryption pass instead of two.
void BM_LaunchBytecodeEntriesSealed(benchmark::State& state) {
    launch(state, Packing::kBytecodeEntriesSealed);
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

// Arguments: megabytes of scripts, threads that read the archive.
#define ZEL_LAUNCH_RUNS UseManualTime()->Unit(benchmark::kMillisecond)->ArgNames({"MB", "threads"})
BENCHMARK(BM_LaunchBytecodeBothSeals)->ArgsProduct({{1, 4, 16}, {1, 2, 4}})->ZEL_LAUNCH_RUNS;
BENCHMARK(BM_LaunchSourceBothSeals)->ArgsProduct({{1, 4, 16}, {4}})->ZEL_LAUNCH_RUNS;
BENCHMARK(BM_LaunchBytecodeEntriesSealed)->ArgsProduct({{1, 4, 16}, {4}})->ZEL_LAUNCH_RUNS;
BENCHMARK(BM_GlViewCreation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JvmStart)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
