// What the real host says and returns for games that cannot run, how it keeps games' writable
// directories apart, and what its staged copy of a game of plain scripts holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ScriptPacker.h"
#include "app/HostRun.h"
#include "engine/zip/Md5.h"
#include "support/TempDir.h"
#include "zel/build_settings.h"

namespace {

using zeltest::positionOf;
using zeltest::runHost;
using zeltest::TempDir;

// Main script for games that must not get as far as running it: the printed line is the proof that
// a script ran, and quitting with 0 gives a status other than the expected 2, so a wrongly running
// game shows up twice.
const char* const kQuitting = "print('[probe] main ran')\nengine.quit(0)\n";

// src/ packed into lib/launcher.lib of `game` with the build's key, or with another sign.
void pack(const TempDir& game, const std::string& sourceDir, bool sealed, bool bytecode,
          const std::string& signText = ZEL_SCRIPT_SIGN) {
    // `sealed` switches entry encryption and signing together, while `bytecode` is independent;
    // sealed=false with bytecode=true gives the archive whose bytecode the library must refuse.
    // The packer takes the MD5 hex of the sign text, not the text itself.
    ScriptPacker packer;
    packer.key = ZEL_SCRIPT_KEY;
    packer.sign = engine::Md5::hex(signText);
    packer.encryptEntries = sealed;
    packer.signArchive = sealed;
    packer.bytecode = bytecode;
    std::string error;
    // ASSERT needs a function returning void, and a failure leaves only this helper: the calling
    // case still goes on to run the host.
    ASSERT_TRUE(packer.packToFile(sourceDir, game.dir() + "lib/launcher.lib", error)) << error;
}

// Binary mode keeps archive bytes unchanged; a file that cannot be opened reads as an empty
// string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps the first half of the archive, so 1001 bytes become 500. A zip's directory sits at its
// end, so the cut always takes it away. The bytes are read before the file is reopened, because
// opening with trunc empties it, and the temporary stream is closed by the end of the statement,
// before the host starts.
void truncateArchive(const TempDir& game) {
    const std::string path = game.dir() + "lib/launcher.lib";
    const std::string bytes = readFile(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
}

}  // namespace

// Each shape of a game where no script can run makes the host say why and exit 2, with or
// without --strict; the library itself prints nothing about it.
TEST(HostReport, BrokenGamesExitTwoWithTheReason) {
    // Both script folders are written once and captured by reference in the cases below, so they
    // must outlive the loop.
    TempDir scripts;
    scripts.write("main.lua", kQuitting);
    TempDir others;
    others.write("other.lua", "return 1");
    // The expected message is a function because most texts contain the game's path, which exists
    // only once the loop has made its folder. std::function is needed since several of the lambdas
    // capture.
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> make;
        std::string options;
        std::function<std::string(const TempDir&)> message;
    };
    // For a game folder /tmp/g/ and the reason "not a zip archive" this gives "no script archive
    // loaded: /tmp/g/lib/launcher.lib: not a zip archive".
    auto notLoaded = [](const TempDir& g, const std::string& reason) {
        return "no script archive loaded: " + g.dir() + "lib/launcher.lib: " + reason;
    };
    const Case cases[] = {
        {"no src/ and no archive", [](const TempDir& g) { g.write("config.json", "{}"); }, "",
         [](const TempDir&) { return "no script archive loaded: lib/launcher.lib: not found"; }},
        {"corrupt archive", [](const TempDir& g) { g.write("lib/launcher.lib", "not a zip"); }, "",
         [&](const TempDir& g) { return notLoaded(g, "not a zip archive"); }},
        {"truncated archive",
         [&](const TempDir& g) {
             // Unsealed, so the cut damages the zip structure itself and the zip reader is what
             // complains.
             pack(g, scripts.str(), false, false);
             truncateArchive(g);
         },
         "", [&](const TempDir& g) { return notLoaded(g, "not a zip archive"); }},
        {"truncated sealed archive",
         [&](const TempDir& g) {
             // The same cut on a sealed archive has to be reported at the decryption step, before
             // its zip structure matters.
             pack(g, scripts.str(), true, false);
             truncateArchive(g);
         },
         "",
         [&](const TempDir& g) { return notLoaded(g, "does not decrypt with the script key"); }},
        {"archive sealed with another sign",
         [&](const TempDir& g) { pack(g, scripts.str(), true, false, "AnotherSign16chr"); }, "",
         [&](const TempDir& g) { return notLoaded(g, "sealed with another sign"); }},
        {"archive of unsealed bytecode",
         [&](const TempDir& g) { pack(g, scripts.str(), false, true); }, "",
         [&](const TempDir& g) {
             return notLoaded(g, "entry main.lua holds bytecode but is not sealed");
         }},
        {"archive without main", [&](const TempDir& g) { pack(g, others.str(), true, false); }, "",
         [](const TempDir&) { return "main.lua not found"; }},
        {"plain script that does not compile",
         [](const TempDir& g) {
             g.write("src/main.lua", "print('[probe] main ran')\nlocal x = = 1\n");
         },
         "",
         [](const TempDir&) {
             return "a script does not compile: main.lua:2: unexpected symbol near '='";
         }},
        {"configured frame size of zero",
         [](const TempDir& g) {
             // The script is a good one, so the frame size is the only thing that can stop this
             // game; one zero side is enough.
             g.write("src/main.lua", kQuitting);
             g.write("config.json", R"({"init_cfg": {"width": 0, "height": 750}})");
         },
         "",
         [](const TempDir&) { return "the configured frame size 750x0 cannot make a GL view"; }},
        {"configured frame size beyond the GL limit",
         [](const TempDir& g) {
             g.write("src/main.lua", kQuitting);
             g.write("config.json", R"({"init_cfg": {"width": 100000, "height": 100}})");
         },
         "",
         [](const TempDir&) {
             return "the configured frame size 100000x100 cannot make a GL view";
         }},
        {"host frame size beyond the GL limit",
         [](const TempDir& g) { g.write("src/main.lua", kQuitting); }, "--size 100000x100",
         [](const TempDir&) { return "the host's 100000x100 GL view could not be made"; }},
    };
    // Eleven cases, each without and with --strict, make 22 host runs. Every run gets new folders,
    // so no archive or config of one case reaches the next.
    for (const Case& c : cases) {
        for (const char* strict : {"", " --strict"}) {
            SCOPED_TRACE(std::string(c.what) + strict);
            TempDir game;
            TempDir writable;
            c.make(game);
            const zeltest::HostRun run =
                runHost("--no-server --fixed-dt --frames 3 --game " + game.str() + " --writable " +
                        writable.str() + " " + c.options + strict);
            EXPECT_EQ(run.status, 2) << run.output;
            // Asked for only after make() and the run, with the same folder the host was given.
            // The text must appear both as a report line and inside the exit status line; the
            // second pattern leaves the bracket open, so more may follow the reason.
            const std::string message = c.message(game);
            positionOf(run.output, "[host] " + message);
            positionOf(run.output, "[host] exit status: 2 (" + message);
            EXPECT_EQ(run.output.find("[probe] main ran"), std::string::npos) << run.output;
        }
    }
}

// Without --writable each game folder has a writable directory of its own under $TMPDIR,
// named after the folder and kept from run to run, so one game's files never reach another;
// --fresh empties it first.
TEST(HostReport, GamesKeepTheirOwnWritableDirectory) {
    // Stands in for the system's temporary directory, so the default writable directories land in
    // a folder of this test.
    TempDir tmp;
    TempDir gameA;
    TempDir gameB;
    for (const auto& [game, name] :
         {std::pair<const TempDir*, const char*>{&gameA, "A"}, {&gameB, "B"}}) {
        // The script reads the file before it overwrites it with its game's name, so each run
        // prints what the previous run in that directory left, or "nothing" when io.open returns
        // nil. The match strips the last path part, turning ".../upd/seen.txt" into ".../upd" for
        // mkdir.
        game->write("src/main.lua", std::string("local game = '") + name + "'\n" + R"(
local path = engine.FileSearch:getInstance():getWritablePath() .. 'upd/seen.txt'
local seen = io.open(path, 'r')
print('[probe] ' .. game .. ' sees ' .. (seen and seen:read('*a') or 'nothing'))
if seen then seen:close() end
os.execute("mkdir -p '" .. path:match('(.*)/') .. "'")
local out = io.open(path, 'w')
out:write(game)
out:close()
engine.quit(0)
)");
    }
    // Goes in front of the command in the shell line, so it is set for the host process alone.
    const std::string environment = "TMPDIR=" + tmp.str();
    auto run = [&](const TempDir& game, const std::string& extra = "") {
        return runHost("--no-server --fixed-dt --frames 3 --game " + game.str() + extra,
                       environment);
    };
    // 27 is the length of the searched label; the rest of that line is the directory. Without the
    // label the result is empty, which then fails the check of the path's beginning.
    auto writableOf = [](const std::string& output) {
        const size_t at = output.find("[host] writable directory: ");
        return at == std::string::npos ? std::string()
                                       : output.substr(at + 27, output.find('\n', at) - at - 27);
    };
    struct Step {
        const TempDir* game;
        const char* extra;
        const char* expected;
    };
    // Order matters: B's first run comes after A has written, so "nothing" there shows the
    // directories are apart. The third and fourth runs show that each file was kept and not
    // replaced by the other game, and --fresh then has A's existing file to remove.
    const Step steps[] = {{&gameA, "", "[probe] A sees nothing"},
                          {&gameB, "", "[probe] B sees nothing"},
                          {&gameA, "", "[probe] A sees A"},
                          {&gameB, "", "[probe] B sees B"},
                          {&gameA, " --fresh", "[probe] A sees nothing"}};
    std::string dirA;
    std::string dirB;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.expected);
        const zeltest::HostRun result = run(*step.game, step.extra);
        EXPECT_EQ(result.status, 0) << result.output;
        positionOf(result.output, step.expected);
        const std::string dir = writableOf(result.output);
        // rfind with position 0 matches only at the very start, so this is a test for the prefix.
        EXPECT_EQ(dir.rfind(tmp.dir() + "zelgame-writable/", 0), 0u) << dir;
        // Picks the remembered directory of the step's game; the first run of each game fills it
        // in and later runs are held against it.
        std::string& known = step.game == &gameA ? dirA : dirB;
        if (known.empty()) {
            known = dir;
        }
        // Only as many characters as the first run's directory had are compared, so a later line
        // may carry text after the path.
        EXPECT_EQ(dir.substr(0, known.size()), known) << "the same folder each run";
    }
    EXPECT_NE(dirA, dirB);
}

// The staged copy of a game of plain scripts holds all of the game, lib/ included; only its
// lib/launcher.lib is new, and the game folder stays as it was.
TEST(HostReport, StagedCopyKeepsLib) {
    TempDir game;
    TempDir writable;
    // The files are read through the engine's search while the game runs, so they must be found
    // from the staged copy. They cover a file directly in lib/, one in a subfolder and a dot file,
    // which a copy by pattern could easily leave out.
    game.write("src/main.lua", R"(
local files = engine.FileSearch:getInstance()
print('[probe] data: ' .. files:getStringFromFile('lib/data.txt'))
print('[probe] more: ' .. files:getStringFromFile('lib/sub/more.txt'))
print('[probe] hidden: ' .. files:getStringFromFile('.hidden'))
engine.quit(0)
)");
    game.write("lib/data.txt", "lib data");
    game.write("lib/sub/more.txt", "more data");
    game.write(".hidden", "dot file");
    const zeltest::HostRun run = runHost("--no-server --fixed-dt --frames 3 --game " + game.str() +
                                         " --writable " + writable.str());
    EXPECT_EQ(run.status, 0) << run.output;
    positionOf(run.output, "[probe] data: lib data");
    positionOf(run.output, "[probe] more: more data");
    positionOf(run.output, "[probe] hidden: dot file");
    EXPECT_FALSE(std::filesystem::exists(game.dir() + "lib/launcher.lib"));
}
