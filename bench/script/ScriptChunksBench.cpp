// loadChunksFromZIP on a 1 MB archive of many modules, plain and sealed, as a ratio to
// compiling the same sources concatenated with luaL_loadbuffer; also an archive of the same
// modules as pack-scripts --bytecode --encrypt stores them, as a ratio to LuaJIT loading that
// bytecode chunk by chunk and keeping every function. Each anchor is timed in the loader's
// own loop, medians on both sides.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScriptPacker.h"
#include "engine/files/FileSearch.h"
#include "engine/script/ScriptEngine.h"
#include "engine/zip/Md5.h"
#include "engine/zip/ZipWriter.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kKey = "BenchKey16Bytes!";
// The MD5 hex digest is 32 characters long, which is the sign length build() hands to the engine.
const std::string kSign = engine::Md5::hex("BenchSign16Bytes");

// Writes one synthetic module: a 40-row data table and 12 functions that loop over it. Only the
// ids depend on index, so module 3 holds ids 300 to 339, while the function text is the same in
// each module.
std::string moduleSource(int index) {
    std::string text = "local M = {}\nlocal data = {";
    for (int i = 0; i < 40; ++i) {
        text += "{id = " + std::to_string(index * 100 + i) + ", name = \"item" + std::to_string(i) +
                "\", weight = " + std::to_string(i * 1.5) + "},\n";
    }
    text += "}\n";
    for (int f = 0; f < 12; ++f) {
        text += "function M.f" + std::to_string(f) +
                "(x, y)\n  local total = 0\n  for i, v in ipairs(data) do\n"
                "    if v.id % " +
                std::to_string(f + 2) +
                " == 0 then total = total + v.weight * x - y end\n  end\n"
                "  return total, #data\nend\n";
    }
    // A return must be the last statement of its block, so this text loads alone as it stands but
    // needs a do ... end around it before more code can follow.
    return text + "return M\n";
}

// Filled once by build() before the benchmarks run, then only read by them. concatenated and
// bytecodeChunks come from the same modules as the archives, so loader and anchor do comparable
// work.
struct Fixture {
    std::string dir;
    std::string concatenated;
    std::vector<std::vector<unsigned char>> bytecodeChunks;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

std::vector<unsigned char> seal(const std::vector<unsigned char>& bytes) {
    return ScriptPacker::sealed(kSign, kKey, bytes);
}

// What pack-scripts --bytecode stores for a source.
std::vector<unsigned char> bytecodeOf(const std::string& source, const std::string& name) {
    std::vector<unsigned char> bytes(source.begin(), source.end());
    std::string error;
    // bytes goes in as source text and comes back as bytecode. After a failed compile it is
    // emptied, so source text is never returned as if it were bytecode.
    if (!ScriptPacker::compile(engine::ScriptEngine::getInstance().getLuaState(), name, bytes, true,
                               error)) {
        bytes.clear();
    }
    return bytes;
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void build() {
    Fixture& f = fixture();
    // mkdtemp writes the chosen name over the X's in place, so pattern has to be a writable string
    // and holds the real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "zel-bench-XXXXXX").string();
    f.dir = mkdtemp(pattern.data()) != nullptr ? pattern : ".";
    engine::ZipWriter plain;
    engine::ZipWriter sealedEntries;
    engine::ZipWriter bytecode;
    // The size is tested before each module is added, so the loop stops with the first one that
    // reaches 1048576 bytes, and the total ends slightly above that.
    for (int i = 0; f.concatenated.size() < (1u << 20); ++i) {
        std::string source = moduleSource(i);
        std::string name = "game/module" + std::to_string(i) + ".lua";
        std::vector<unsigned char> bytes(source.begin(), source.end());
        plain.addFile(name, bytes);
        sealedEntries.addFile(name, seal(bytes));
        f.bytecodeChunks.push_back(bytecodeOf(source, name));
        // The archive gets the very chunk that was just kept for the anchor, so both sides load
        // identical bytecode.
        bytecode.addFile(name, seal(f.bytecodeChunks.back()));
        // The do block ends the scope of the module's locals and makes its return legal in
        // mid-chunk. Without it the second module would be a syntax error.
        f.concatenated += "do\n" + source + "end\n";
    }
    writeFile(f.dir + "/plain.lib", plain.finish().value());
    // Sealed twice: each entry above, and here the finished archive as a whole. The bytecode
    // archive below has sealed entries inside a plain archive.
    writeFile(f.dir + "/sealed.lib", seal(sealedEntries.finish().value()));
    writeFile(f.dir + "/bytecode.lib", bytecode.finish().value());
    // The benchmarks ask for bare names such as plain.lib, which are found through this path.
    engine::FileSearch::getInstance().setSearchPaths({f.dir});
    engine::ScriptEngine::getInstance().setXXTEAKeyAndSign(kKey.data(), 16, kSign.data(), 32);
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper middle
// value: 1, 2, 3, 4 yields index 2, which is 3. No runs yield 0.
double median(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    return runs.empty() ? 0.0 : runs[runs.size() / 2];
}

template <typename Work>
double secondsOf(Work&& work) {
    auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The anchors, in the engine's own state: compiling the same source bytes as one chunk, and
// loading the bytecode of each module keeping every function (as the loader keeps them, the
// collector stopped meanwhile).
double referenceSeconds(bool bytecode) {
    Fixture& f = fixture();
    lua_State* L = engine::ScriptEngine::getInstance().getLuaState();
    if (!bytecode) {
        const double seconds = secondsOf([&] {
            luaL_loadbuffer(L, f.concatenated.data(), f.concatenated.size(), "=reference");
        });
        // luaL_loadbuffer pushes one value, the compiled function or an error message, so one pop
        // balances the stack either way. The chunk is never run.
        lua_pop(L, 1);
        return seconds;
    }
    const double seconds = secondsOf([&] {
        lua_gc(L, LUA_GCSTOP, 0);
        // Sized for the number of chunks up front, so the timed span holds no table growth.
        lua_createtable(L, static_cast<int>(f.bytecodeChunks.size()), 0);
        int i = 0;
        for (const std::vector<unsigned char>& chunk : f.bytecodeChunks) {
            luaL_loadbuffer(L, reinterpret_cast<const char*>(chunk.data()), chunk.size(), "=c");
            // Pops the function just loaded and stores it from key 1 on, so the stack stays level
            // through the loop and the table keeps each function reachable.
            lua_rawseti(L, -2, ++i);
        }
        lua_gc(L, LUA_GCRESTART, 0);
    });
    lua_pop(L, 1);
    return seconds;
}

// The loader and its anchor in the same loop, one after the other in alternating order;
// medians on both sides. What each left behind is collected outside the timed spans.
void loadArchive(benchmark::State& state, const char* name, bool bytecode = false) {
    engine::ScriptEngine& scripts = engine::ScriptEngine::getInstance();
    std::vector<double> loads, anchors;
    // The first iteration runs loader then anchor, the second anchor then loader, and so on, so
    // neither side gains from a fixed place in the order.
    bool anchorFirst = false;
    for (auto _ : state) {
        if (anchorFirst) {
            anchors.push_back(referenceSeconds(bytecode));
        }
        bool ok = false;
        const double seconds = secondsOf([&] { ok = scripts.loadChunksFromZIP(name); });
        if (!ok) {
            state.SkipWithError("archive did not load");
            break;
        }
        // Only the loader's span is reported as the iteration's time. The anchor and the
        // collection below run in the same loop but stay out of it.
        state.SetIterationTime(seconds);
        loads.push_back(seconds);
        if (!anchorFirst) {
            anchors.push_back(referenceSeconds(bytecode));
        }
        anchorFirst = !anchorFirst;
        lua_gc(scripts.getLuaState(), LUA_GCCOLLECT, 0);
    }
    state.counters["load_ms"] = median(loads) * 1e3;
    state.counters["anchor_ms"] = median(anchors) * 1e3;
    // A ratio of medians, not a median of ratios: 6 ms against 4 ms gives 1.5, and below 1 the
    // loader beats its anchor.
    state.counters["x_anchor"] = median(loads) / median(anchors);
    // Counts source text in units of 1e6 bytes, about 1.05 here, for the bytecode archive too.
    state.counters["source_MB"] = static_cast<double>(fixture().concatenated.size()) / 1e6;
}

void BM_LoadChunksPlain(benchmark::State& state) {
    loadArchive(state, "plain.lib");
}
void BM_LoadChunksSealed(benchmark::State& state) {
    loadArchive(state, "sealed.lib");
}
void BM_LoadChunksBytecodeSealed(benchmark::State& state) {
    loadArchive(state, "bytecode.lib", true);
}

// The compile anchor on its own, timed by the framework's clock, so the pop and any collector
// steps that fall in the loop count as well.
void BM_ReferenceLoadBuffer(benchmark::State& state) {
    lua_State* L = engine::ScriptEngine::getInstance().getLuaState();
    const std::string& source = fixture().concatenated;
    for (auto _ : state) {
        luaL_loadbuffer(L, source.data(), source.size(), "=reference");
        lua_pop(L, 1);
    }
}

BENCHMARK(BM_ReferenceLoadBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadChunksPlain)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LoadChunksSealed)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LoadChunksBytecodeSealed)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Has to come before the run: the benchmarks read the fixture and rely on the search path and
    // key set there.
    build();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(fixture().dir, ec);
    return 0;
}
