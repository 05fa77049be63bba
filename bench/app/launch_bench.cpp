// Steps 3 to 13 of the launch sequence on script archives of 1, 4 and 16 MB of scripts (source
// and bytecode, sealed as a whole and entry by entry; bytecode with only the entries sealed),
// each against two anchors measured in the same run on the same archive: LuaJIT loading its
// chunks from memory (luaL_loadbuffer of each chunk as the archive holds it, nothing else) and
// memcpy of the archive file; XXTEA alone over the same ciphertexts is shown beside them, as the
// least the seals cost. Closing the previous launch's Lua state is kept out of the
// measured span. GL view creation and JVM start are reported on their own.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppDelegate.h"
#include "ConfigParser.h"
#include "ScriptPacker.h"
#include "engine/core/MainLoop.h"
#include "engine/files/FileSearch.h"
#include "engine/gl/GlSurface.h"
#include "engine/script/ScriptEngine.h"
#include "engine/zip/Md5.h"
#include "engine/zip/Xxtea.h"
#include "engine/zip/ZipArchive.h"
#include "support/Jvm.h"
#include "zel/build_settings.h"

using zelframe::AppDelegate;
using zelframe::ConfigParser;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kAnchorSamples = 9;

const std::string& benchRoot() {
    static const std::string root = [] {
        const std::string base = (fs::temp_directory_path() / "zel-launch-bench").string();
        fs::remove_all(base);
        return base;
    }();
    return root;
}

const std::string& signHex() {
    static const std::string sign = engine::Md5::hex(std::string_view(ZEL_SCRIPT_SIGN, 16));
    return sign;
}

std::string moduleSource(int index) {
    std::string text = "local M = {}\nlocal items = {";
    for (int i = 0; i < 40; ++i) {
        text += "{id = " + std::to_string(index * 100 + i) + ", name = \"item" + std::to_string(i) +
                "\"},\n";
    }
    text += "}\nfunction M.count() return #items end\nreturn M\n";
    return text;
}

// A folder of about `megabytes` MB of module sources and a main.lua requiring some of them.
const std::string& sourceDir(int megabytes) {
    static std::map<int, std::string> made;
    auto found = made.find(megabytes);
    if (found != made.end()) {
        return found->second;
    }
    const std::string dir = benchRoot() + "/scripts-" + std::to_string(megabytes);
    fs::create_directories(dir + "/game");
    std::string main = "local n = 0\n";
    size_t total = 0;
    for (int i = 0; total < static_cast<size_t>(megabytes) << 20; ++i) {
        const std::string source = moduleSource(i);
        std::ofstream(dir + "/game/m" + std::to_string(i) + ".lua") << source;
        total += source.size();
        if (i % 50 == 0) {
            main += "n = n + require('game.m" + std::to_string(i) + "').count()\n";
        }
    }
    std::ofstream(dir + "/main.lua") << main << "launched = n\n";
    return made[megabytes] = dir;
}

enum class Packing { kSourceBothSeals, kBytecodeBothSeals, kBytecodeEntriesSealed };

const char* packingName(Packing packing) {
    switch (packing) {
        case Packing::kSourceBothSeals:
            return "source-both";
        case Packing::kBytecodeBothSeals:
            return "bytecode-both";
        case Packing::kBytecodeEntriesSealed:
            return "bytecode-entries";
    }
    return "";
}

// A game folder holding src/main.lua and lib/launcher.lib packed as asked.
std::string gameFor(int megabytes, Packing packing) {
    const std::string root =
        benchRoot() + "/" + packingName(packing) + "-" + std::to_string(megabytes);
    if (fs::exists(root + "/lib/launcher.lib")) {
        return root;
    }
    ScriptPacker packer;
    packer.key = ZEL_SCRIPT_KEY;
    packer.sign = signHex();
    packer.encryptEntries = true;
    packer.signArchive = packing != Packing::kBytecodeEntriesSealed;
    packer.bytecode = packing != Packing::kSourceBothSeals;
    fs::create_directories(root + "/src");
    std::ofstream(root + "/src/main.lua") << "-- entry\n";
    std::string error;
    if (!packer.packToFile(sourceDir(megabytes), root + "/lib/launcher.lib", error)) {
        std::fprintf(stderr, "pack failed: %s\n", error.c_str());
    }
    return root;
}

std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes(fs::file_size(path));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

bool isSealed(const std::vector<unsigned char>& bytes) {
    const std::string& sign = signHex();
    return bytes.size() >= sign.size() && std::memcmp(bytes.data(), sign.data(), sign.size()) == 0;
}

std::vector<unsigned char> unsealed(std::vector<unsigned char> bytes) {
    if (!isSealed(bytes)) {
        return bytes;
    }
    const size_t skip = signHex().size();
    return engine::Xxtea::decrypt(bytes.data() + skip, bytes.size() - skip, ZEL_SCRIPT_KEY, 16)
        .value_or(std::vector<unsigned char>());
}

// What the archive holds: its .lua entries as LuaJIT receives them (seals opened), and the
// ciphertexts the launch has to decipher on the way (the archive's and the entries').
struct Contents {
    std::vector<std::vector<unsigned char>> chunks;
    std::vector<std::vector<unsigned char>> ciphertexts;
};

Contents contentsOf(const std::vector<unsigned char>& archiveFile) {
    Contents contents;
    const size_t skip = signHex().size();
    if (isSealed(archiveFile)) {
        contents.ciphertexts.emplace_back(archiveFile.begin() + static_cast<long>(skip),
                                          archiveFile.end());
    }
    std::unique_ptr<engine::ZipArchive> archive =
        engine::ZipArchive::openMemory(unsealed(archiveFile));
    if (!archive) {
        return contents;
    }
    for (const std::string& name : archive->entryNames()) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0) {
            std::vector<unsigned char> entry =
                archive->readEntry(name).value_or(std::vector<unsigned char>());
            if (isSealed(entry)) {
                contents.ciphertexts.emplace_back(entry.begin() + static_cast<long>(skip),
                                                  entry.end());
            }
            contents.chunks.push_back(unsealed(std::move(entry)));
        }
    }
    return contents;
}

template <typename Prepare, typename Work>
double medianSeconds(int samples, Prepare&& prepare, Work&& work) {
    std::vector<double> runs;
    for (int i = 0; i < samples; ++i) {
        prepare();
        const auto start = Clock::now();
        work();
        runs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// LuaJIT's own loading of the chunks from memory, each sample in a fresh state as a launch
// has (making and closing the state are not measured).
double loadAnchor(const std::vector<std::vector<unsigned char>>& chunks) {
    lua_State* L = nullptr;
    const double seconds = medianSeconds(
        kAnchorSamples,
        [&] {
            if (L != nullptr) {
                lua_close(L);
            }
            L = luaL_newstate();
        },
        [&] {
            for (const std::vector<unsigned char>& chunk : chunks) {
                luaL_loadbuffer(L, reinterpret_cast<const char*>(chunk.data()), chunk.size(), "=c");
                lua_settop(L, 0);
            }
        });
    lua_close(L);
    return seconds;
}

// XXTEA alone over the launch's ciphertexts: what the seals cost at the least.
double cipherFloor(const std::vector<std::vector<unsigned char>>& ciphertexts) {
    std::vector<std::vector<unsigned char>> work;
    return medianSeconds(
        kAnchorSamples, [&] { work = ciphertexts; },
        [&] {
            for (std::vector<unsigned char>& bytes : work) {
                benchmark::DoNotOptimize(
                    engine::Xxtea::decryptInPlace(bytes.data(), bytes.size(), ZEL_SCRIPT_KEY, 16));
            }
        });
}

double memcpyAnchor(const std::vector<unsigned char>& archiveFile) {
    std::vector<unsigned char> target(archiveFile.size());
    return medianSeconds(
        kAnchorSamples, [] {},
        [&] {
            std::memcpy(target.data(), archiveFile.data(), archiveFile.size());
            benchmark::DoNotOptimize(target.data());
            benchmark::ClobberMemory();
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
    const std::string root = gameFor(megabytes, packing);
    engine::MainLoop& loop = engine::MainLoop::getInstance();
    if (loop.getGlSurface() == nullptr) {
        loop.setGlSurface(engine::GlSurface::create("bench", 0, 0, 64, 64));  // step 2 skipped
    }
    const std::vector<unsigned char> archiveFile = readFile(root + "/lib/launcher.lib");
    const Contents contents = contentsOf(archiveFile);
    const double loadSeconds = loadAnchor(contents.chunks);
    const double cipherSeconds = cipherFloor(contents.ciphertexts);
    const double memcpySeconds = memcpyAnchor(archiveFile);

    std::vector<double> runs;
    for (auto _ : state) {
        prepareLaunch(root);
        AppDelegate app;
        const auto start = Clock::now();
        app.applicationDidFinishLaunching();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        runs.push_back(seconds);
    }
    lua_State* L = engine::ScriptEngine::getInstance().getLuaState();
    lua_getglobal(L, "launched");
    if (lua_tointeger(L, -1) <= 0) {
        state.SkipWithError("the scripts did not run");
    }
    lua_pop(L, 1);
    std::sort(runs.begin(), runs.end());
    const double median = runs.empty() ? 0.0 : runs[runs.size() / 2];
    const double archiveMb = static_cast<double>(archiveFile.size()) / (1 << 20);
    state.counters["archive_MB"] = archiveMb;
    state.counters["launch_median_ms"] = median * 1e3;
    state.counters["launch_ms_per_MB"] = median * 1e3 / archiveMb;
    state.counters["anchor_load_ms"] = loadSeconds * 1e3;
    state.counters["anchor_memcpy_ms"] = memcpySeconds * 1e3;
    state.counters["x_anchor_load"] = median / loadSeconds;
    state.counters["x_anchor_memcpy"] = median / memcpySeconds;
    state.counters["xxtea_alone_ms"] = cipherSeconds * 1e3;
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
        delete view;
    }
}

// A JVM starts once per process, so this is one timed start.
void BM_JvmStart(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(zeltest::startJvm(zeltest::hostJar()));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

}  // namespace

#define ZEL_LAUNCH_SIZES Arg(1)->Arg(4)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_LaunchSourceBothSeals)->ZEL_LAUNCH_SIZES;
BENCHMARK(BM_LaunchBytecodeBothSeals)->ZEL_LAUNCH_SIZES;
BENCHMARK(BM_LaunchBytecodeEntriesSealed)->ZEL_LAUNCH_SIZES;
BENCHMARK(BM_GlViewCreation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JvmStart)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
