// Whole runs: the desktop host (bin/zel-run, JVM and all) on a game whose main requires every
// module of a 4 or 16 MB archive of bytecode sealed as a whole and entry by entry, less the
// run of a game that only quits, against LuaJIT's own command loading and running the same
// bytecode, less an empty luajit run. LuaJIT reads the bytecode two ways: one file per module
// through require, and one file holding every chunk, loaded into package.preload with the
// collector stopped (as the launch loads) and then required: no file opens per module, as the
// archive has none. Both LuaJIT scripts end with os.exit, which leaves the state unclosed as
// the host leaves its own. The five commands run in turn, their order rotating every round;
// each figure is a median over the rounds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "LaunchFixtures.h"

extern char** environ;

using namespace launchbench;

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    return runs.empty() ? 0.0 : runs[runs.size() / 2];
}

// Wall seconds of one run of the command, its output thrown away; negative when it cannot be
// started or does not exit with status 0.
double runSeconds(const std::vector<std::string>& command) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1.0;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

// Lua text of a string literal.
std::string quoted(const std::string& text) {
    return "[==[" + text + "]==]";
}

struct Commands {
    std::vector<std::vector<std::string>> list;  // game, empty game, files, one file, empty
};

Commands commandsFor(int megabytes) {
    int modules = 0;
    const std::string sources = sourceDir(megabytes, Main::kEveryThenQuit, &modules);
    const std::string root = benchRoot() + "/run-" + std::to_string(megabytes);
    const std::string game = packGame(sources, root + "/game", Packing::kBytecodeBothSeals);
    const std::string emptySources = benchRoot() + "/run-empty-src";
    fs::create_directories(emptySources);
    std::ofstream(emptySources + "/main.lua") << "engine.quit(0)\n";
    const std::string emptyGame =
        packGame(emptySources, benchRoot() + "/run-empty", Packing::kBytecodeBothSeals);

    // The same bytecode for LuaJIT's command: one file per module, and all in one file.
    const Contents contents = contentsOf(readFile(game + "/lib/launcher.lib"));
    const std::string files = root + "/luajit-files";
    std::ofstream blob(root + "/chunks.bin", std::ios::binary);
    std::string sizes = "return {";
    std::string names = "return {";
    for (size_t i = 0; i < contents.names.size(); ++i) {
        if (contents.names[i] == "main.lua") {
            continue;
        }
        const std::vector<unsigned char>& chunk = contents.chunks[i];
        const std::string path = files + "/" + contents.names[i];
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(chunk.data()),
                   static_cast<std::streamsize>(chunk.size()));
        blob.write(reinterpret_cast<const char*>(chunk.data()),
                   static_cast<std::streamsize>(chunk.size()));
        sizes += std::to_string(chunk.size()) + ",";
        names += quoted(contents.names[i]) + ",";
    }
    blob.close();
    const std::string every = "local n = 0\nfor i = 0, " + std::to_string(modules - 1) +
                              " do n = n + require('game.m' .. i).count() end\n"
                              "os.exit(n > 0 and 0 or 1)\n";
    std::ofstream(root + "/files-main.lua") << "package.path = " << quoted(files + "/?.lua") << "\n"
                                            << every;
    std::ofstream(root + "/blob-main.lua")
        << "local sizes = (function() " << sizes << "} end)()\n"
        << "local names = (function() " << names << "} end)()\n"
        << "local f = assert(io.open(" << quoted(root + "/chunks.bin") << ", 'rb'))\n"
        << "local blob = f:read('*a')\nf:close()\n"
        << "collectgarbage('stop')\n"
        << "local at, preload = 1, package.preload\n"
        << "for i, size in ipairs(sizes) do\n"
        << "  local name = names[i]\n"
        << "  preload[name:sub(1, -5):gsub('/', '.')] = assert(load(blob:sub(at, at + size - 1),"
        << " '@' .. name))\n"
        << "  at = at + size\nend\n"
        << "collectgarbage('restart')\n"
        << every;
    std::ofstream(root + "/empty.lua") << "";

    const std::vector<std::string> host = {ZEL_RUN_PATH, "--no-server", "--no-update-server",
                                           "--game"};
    Commands commands;
    commands.list.push_back(host);
    commands.list.back().push_back(game);
    commands.list.push_back(host);
    commands.list.back().push_back(emptyGame);
    commands.list.push_back({"luajit", root + "/files-main.lua"});
    commands.list.push_back({"luajit", root + "/blob-main.lua"});
    commands.list.push_back({"luajit", root + "/empty.lua"});
    return commands;
}

void BM_WholeRunEveryModule(benchmark::State& state) {
    const int megabytes = static_cast<int>(state.range(0));
    const Commands commands = commandsFor(megabytes);
    const size_t n = commands.list.size();
    std::vector<std::vector<double>> times(n);
    size_t round = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < n; ++k) {
            const size_t which = (round + k) % n;
            const double seconds = runSeconds(commands.list[which]);
            if (seconds < 0) {
                state.SkipWithError(
                    ("did not run: " + commands.list[which][0] + " " + commands.list[which].back())
                        .c_str());
                return;
            }
            times[which].push_back(seconds);
        }
        state.SetIterationTime(times[0].back());
        ++round;
    }
    const double game = median(times[0]) * 1e3;
    const double emptyGame = median(times[1]) * 1e3;
    const double files = median(times[2]) * 1e3;
    const double oneFile = median(times[3]) * 1e3;
    const double emptyLuajit = median(times[4]) * 1e3;
    state.counters["game_ms"] = game;
    state.counters["empty_game_ms"] = emptyGame;
    state.counters["game_less_empty_ms"] = game - emptyGame;
    state.counters["luajit_files_less_empty_ms"] = files - emptyLuajit;
    state.counters["luajit_one_file_less_empty_ms"] = oneFile - emptyLuajit;
    state.counters["x_luajit_files"] = (game - emptyGame) / (files - emptyLuajit);
    state.counters["x_luajit_one_file"] = (game - emptyGame) / (oneFile - emptyLuajit);
}

}  // namespace

BENCHMARK(BM_WholeRunEveryModule)
    ->Arg(4)
    ->Arg(16)
    ->ArgName("MB")
    ->Iterations(25)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
