// loadChunksFromZIP on a 1 MB archive of many modules, plain and sealed, as a ratio to
// compiling the same sources concatenated with luaL_loadbuffer (measured in the same run);
// also an archive of the same modules as pack-scripts --bytecode --encrypt stores them, as a
// ratio to LuaJIT loading that bytecode chunk by chunk.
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

#include "engine/files/FileSearch.h"
#include "engine/script/ScriptEngine.h"
#include "engine/zip/Md5.h"
#include "engine/zip/Xxtea.h"
#include "engine/zip/ZipWriter.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kKey = "BenchKey16Bytes!";
const std::string kSign = engine::Md5::hex("BenchSign16Bytes");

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
    return text + "return M\n";
}

struct Fixture {
    std::string dir;
    std::string concatenated;
    std::vector<std::vector<unsigned char>> bytecodeChunks;
    double referenceSeconds = 0;
    double bytecodeReferenceSeconds = 0;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

std::vector<unsigned char> seal(const std::vector<unsigned char>& bytes) {
    std::vector<unsigned char> out(kSign.begin(), kSign.end());
    auto cipher = engine::Xxtea::encrypt(bytes.data(), bytes.size(), kKey.data(), kKey.size());
    out.insert(out.end(), cipher.begin(), cipher.end());
    return out;
}

int appendBytes(lua_State*, const void* data, size_t size, void* out) {
    auto* bytes = static_cast<std::vector<unsigned char>*>(out);
    bytes->insert(bytes->end(), static_cast<const unsigned char*>(data),
                  static_cast<const unsigned char*>(data) + size);
    return 0;
}

// What pack-scripts --bytecode stores for a source.
std::vector<unsigned char> bytecodeOf(const std::string& source, const std::string& name) {
    lua_State* L = engine::ScriptEngine::getInstance().getLuaState();
    std::vector<unsigned char> out;
    if (luaL_loadbuffer(L, source.data(), source.size(), ("@" + name).c_str()) == 0) {
        lua_dump(L, appendBytes, &out);
    }
    lua_pop(L, 1);
    return out;
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void build() {
    Fixture& f = fixture();
    std::string pattern = (std::filesystem::temp_directory_path() / "zel-bench-XXXXXX").string();
    f.dir = mkdtemp(pattern.data()) != nullptr ? pattern : ".";
    engine::ZipWriter plain;
    engine::ZipWriter sealedEntries;
    engine::ZipWriter bytecode;
    for (int i = 0; f.concatenated.size() < (1u << 20); ++i) {
        std::string source = moduleSource(i);
        std::string name = "game/module" + std::to_string(i) + ".lua";
        std::vector<unsigned char> bytes(source.begin(), source.end());
        plain.addFile(name, bytes);
        sealedEntries.addFile(name, seal(bytes));
        f.bytecodeChunks.push_back(bytecodeOf(source, name));
        bytecode.addFile(name, seal(f.bytecodeChunks.back()));
        f.concatenated += "do\n" + source + "end\n";
    }
    writeFile(f.dir + "/plain.lib", plain.finish().value());
    writeFile(f.dir + "/sealed.lib", seal(sealedEntries.finish().value()));
    writeFile(f.dir + "/bytecode.lib", bytecode.finish().value());
    engine::FileSearch::getInstance().setSearchPaths({f.dir});
    engine::ScriptEngine::getInstance().setXXTEAKeyAndSign(kKey.data(), 16, kSign.data(), 32);
}

template <typename Work>
double median(Work&& work) {
    std::vector<double> runs;
    for (int i = 0; i < 21; ++i) {
        auto start = Clock::now();
        work();
        runs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// Medians of the references: compiling the same source bytes in one chunk, and loading the
// bytecode of each module.
void measureReference() {
    Fixture& f = fixture();
    lua_State* L = engine::ScriptEngine::getInstance().getLuaState();
    f.referenceSeconds = median([&] {
        luaL_loadbuffer(L, f.concatenated.data(), f.concatenated.size(), "=reference");
        lua_pop(L, 1);
    });
    f.bytecodeReferenceSeconds = median([&] {
        for (const std::vector<unsigned char>& chunk : f.bytecodeChunks) {
            luaL_loadbuffer(L, reinterpret_cast<const char*>(chunk.data()), chunk.size(), "=c");
            lua_pop(L, 1);
        }
    });
}

void loadArchive(benchmark::State& state, const char* name, bool bytecode = false) {
    engine::ScriptEngine& scripts = engine::ScriptEngine::getInstance();
    double total = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        bool ok = scripts.loadChunksFromZIP(name);
        total += std::chrono::duration<double>(Clock::now() - start).count();
        if (!ok) {
            state.SkipWithError("archive did not load");
            break;
        }
        lua_gc(scripts.getLuaState(), LUA_GCCOLLECT, 0);
    }
    double perIteration = total / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    const double reference =
        bytecode ? fixture().bytecodeReferenceSeconds : fixture().referenceSeconds;
    state.counters["ratio_vs_loadbuffer"] = perIteration / reference;
    state.counters["reference_ms"] = reference * 1e3;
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

void BM_ReferenceLoadBuffer(benchmark::State& state) {
    lua_State* L = engine::ScriptEngine::getInstance().getLuaState();
    const std::string& source = fixture().concatenated;
    for (auto _ : state) {
        luaL_loadbuffer(L, source.data(), source.size(), "=reference");
        lua_pop(L, 1);
    }
}

BENCHMARK(BM_ReferenceLoadBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadChunksPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadChunksSealed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadChunksBytecodeSealed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    build();
    measureReference();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(fixture().dir, ec);
    return 0;
}
