// What the real host says about games that fail, options it refuses, the service log, the
// shots folder, replayed touches and labels in the shots.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/HostRun.h"
#include "engine/gl/PngImage.h"
#include "support/TempDir.h"

namespace {

using zeltest::positionOf;
using zeltest::runHost;
using zeltest::TempDir;

// A run of `game` with its own writable directory, no server and fixed frame steps.
zeltest::HostRun runGame(const TempDir& game, const TempDir& writable, const std::string& options) {
    return runHost("--no-server --fixed-dt --game " + game.str() + " --writable " + writable.str() +
                   " " + options);
}

// Writes a game of an empty config.json with `main` as its main chunk.
void writeGame(TempDir& game, const std::string& main) {
    game.write("config.json", "{}");
    game.write("src/main.lua", main);
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// An error that escapes the main chunk ends the run at once with status 2 and the error,
// with or without --strict; the frames never start.
TEST(RunDiagnostics, ErrorEscapingMainEndsTheRun) {
    struct Case {
        const char* what;
        const char* main;
        const char* message;
    };
    const Case cases[] = {
        {"misspelled require", "local hud = require 'demo.hdu'\n",
         "an error escaped the main chunk: main.lua:1: module 'demo.hdu' not found"},
        {"bad call at the top level", "print('[probe] before')\nengine.Nothing:create()\n",
         "an error escaped the main chunk: main.lua:2: attempt to index field 'Nothing' (a nil "
         "value)"},
        {"error raised at the top level", "error('no level file')\n",
         "an error escaped the main chunk: main.lua:1: no level file"},
    };
    for (const Case& c : cases) {
        for (const char* strict : {"", " --strict"}) {
            SCOPED_TRACE(std::string(c.what) + strict);
            TempDir game;
            TempDir writable;
            writeGame(game, std::string(c.main) +
                                "engine.Scheduler:schedule(function() "
                                "print('[probe] frame ran') end)\n");
            const zeltest::HostRun run =
                runGame(game, writable, std::string("--frames 3") + strict);
            EXPECT_EQ(run.status, 2) << run.output;
            positionOf(run.output, std::string("[host] ") + c.message);
            positionOf(run.output, std::string("[host] exit status: 2 (") + c.message);
            positionOf(run.output, "stack traceback:");
            EXPECT_EQ(run.output.find("[probe] frame ran"), std::string::npos) << run.output;
        }
    }
}

// An error in a scheduled function is printed once with its traceback, then counted: the
// count is printed when a frame passes without it, or at the end of the run.
TEST(RunDiagnostics, RepeatedErrorIsPrintedOnceThenCounted) {
    struct Case {
        const char* what;
        int failingFrames;  // the function fails in frames 1..failingFrames
        const char* repeated;
    };
    const Case cases[] = {
        {"stops after ten frames", 10, "[LUA ERROR] repeated 9 times: main.lua:3: tick failed"},
        {"goes on to the end", 100, "[LUA ERROR] repeated 19 times: main.lua:3: tick failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir game;
        TempDir writable;
        writeGame(game,
                  "local loop = engine.MainLoop:getInstance()\n"
                  "engine.Scheduler:schedule(function()\n"
                  "    if loop:getFrameCount() <= " +
                      std::to_string(c.failingFrames) +
                      " then error('tick failed') end\n"
                      "end)\n");
        const zeltest::HostRun run = runGame(game, writable, "--frames 20");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(occurrences(run.output, "tick failed\nstack traceback:"), 1u) << run.output;
        EXPECT_EQ(occurrences(run.output, "[LUA ERROR] repeated"), 1u) << run.output;
        const size_t repeated = positionOf(run.output, c.repeated);
        EXPECT_LT(repeated, positionOf(run.output, "[host] exit status: 0")) << run.output;
        positionOf(run.output, std::to_string(c.failingFrames < 20 ? c.failingFrames : 20) +
                                   " script error(s) escaped");
    }
}

// --fail-fast ends the run with status 1 in the frame whose error escaped.
TEST(RunDiagnostics, FailFastEndsAtTheFirstError) {
    TempDir game;
    TempDir writable;
    writeGame(game,
              "local loop = engine.MainLoop:getInstance()\n"
              "engine.Scheduler:schedule(function()\n"
              "    if loop:getFrameCount() == 4 then error('late failure') end\n"
              "end)\n");
    const zeltest::HostRun run = runGame(game, writable, "--frames 50 --fail-fast");
    EXPECT_EQ(run.status, 1) << run.output;
    positionOf(run.output, "late failure");
    positionOf(run.output, "[host] frames run: 4 by the host, 4 by the engine");
    positionOf(run.output, "[host] exit status: 1 (a script error escaped (--fail-fast)");
}

// A frame that errors every time before it reaches engine.quit ends the run with status 1
// once the same error has escaped every frame for 10 s of frames (300 at 30 a second, however
// fast the host runs them); --keep-going runs on, and an error that skips a frame now and then
// or changes its text is not the same error in every frame.
TEST(RunDiagnostics, AnErrorInEveryFrameEndsTheRunAfterTenSeconds) {
    const std::string stuck =
        "engine.Scheduler:schedule(function()\n"
        "    local player = nil\n"
        "    player.score = 1\n"
        "    engine.quit(0)\n"
        "end)\n";
    const std::string frame =
        "local loop = engine.MainLoop:getInstance()\n"
        "engine.Scheduler:schedule(function()\n"
        "    local n = loop:getFrameCount()\n";
    struct Case {
        const char* what;
        std::string main;
        const char* options;
        int status;
        const char* frames;
    };
    const Case cases[] = {
        {"stuck", stuck, "--frames 1000", 1,
         "[host] frames run: 300 by the host, 300 by the engine"},
        {"stuck, --keep-going", stuck, "--frames 400 --keep-going", 0,
         "[host] frames run: 400 by the host"},
        {"a frame without it every 200",
         frame + "    if n % 200 ~= 0 then error('tick failed') end\nend)\n", "--frames 700", 0,
         "[host] frames run: 700 by the host"},
        {"its text changes", frame + "    error('frame ' .. n .. ' failed')\nend)\n",
         "--frames 400", 0, "[host] frames run: 400 by the host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir game;
        TempDir writable;
        writeGame(game, c.main);
        const zeltest::HostRun run = runGame(game, writable, c.options);
        EXPECT_EQ(run.status, c.status) << run.output;
        positionOf(run.output, c.frames);
        if (c.status == 1) {
            const size_t said = positionOf(
                run.output,
                "[host] the same script error escaped every frame for 10 s of frames: main.lua:3: "
                "attempt to index local 'player' (a nil value)\n"
                "[host] stopping the run; --keep-going runs on\n");
            EXPECT_LT(said, positionOf(run.output, "[LUA ERROR] repeated 299 times: main.lua:3:"));
            positionOf(run.output,
                       "[host] exit status: 1 (the same script error escaped every frame for 10 s; "
                       "--keep-going runs on; 300 script error(s) escaped)");
        } else {
            EXPECT_EQ(run.output.find("escaped every frame"), std::string::npos) << run.output;
        }
    }
}

// A missing, empty or unparsable config.json is warned about under the game's own path (not
// the staged copy's), with the defaults the launch falls back to; the game still runs.
TEST(RunDiagnostics, ConfigProblemsNameTheGamesFile) {
    struct Case {
        const char* what;
        const char* config;  // null: no file
        const char* problem;
    };
    const Case cases[] = {
        {"missing", nullptr, "config.json: not found"},
        {"empty", "", "config.json: is empty"},
        {"unparsable", "{\"init_cfg\": {", "config.json: does not parse: "},
        {"not an object", "[1, 2]", "config.json: is not a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir game;
        TempDir writable;
        game.write("src/main.lua", "print('[probe] main ran')\nengine.quit(0)\n");
        if (c.config != nullptr) {
            game.write("config.json", c.config);
        }
        const zeltest::HostRun run = runGame(game, writable, "--frames 3");
        EXPECT_EQ(run.status, 0) << run.output;
        const size_t at = positionOf(run.output, "[host] warning: " + game.dir() + c.problem);
        const std::string line = run.output.substr(at, run.output.find('\n', at) - at);
        EXPECT_NE(line.find("; the launch uses the defaults (frame size 1334x750, view name "
                            "\"orvandel\", landscape"),
                  std::string::npos)
            << line;
        positionOf(run.output, "[probe] main ran");
    }
    TempDir game;
    TempDir writable;
    game.write("src/main.lua", "engine.quit(0)\n");
    game.write("config.json", "{\"init_cfg\": {\"width\": 640, \"height\": 360}}");
    const zeltest::HostRun run = runGame(game, writable, "--frames 3");
    EXPECT_EQ(run.output.find("[host] warning"), std::string::npos) << run.output;
}

// Every configuration mistake is warned about before the game's first line, naming the
// user's own file only (never the staged copy the host runs): a field of the wrong type with
// the value found and the default used, a file that does not parse, and a Java heap size
// outside what phones give an app (which the host replaces by its default, so the JVM starts).
TEST(RunDiagnostics, ConfigMistakesAreWarnedBeforeTheGameRuns) {
    struct Case {
        const char* what;
        const char* config;
        const char* warning;  // null: none
    };
    const Case cases[] = {
        {"width as text", R"({"init_cfg": {"width": "640", "height": 360}})",
         R"(init_cfg.width is "640", not an integer; the launch uses 1334x750 (the default))"},
        {"init_cfg not an object", R"({"init_cfg": "landscape"})",
         R"(init_cfg is "landscape", not an object; the launch uses the defaults of all its )"
         "fields"},
        {"unparsable", R"({"init_cfg": {)", "does not parse: "},
        {"heap beyond a phone's", R"({"javaHeapMB": 1e30})",
         "javaHeapMB is 1e30, not a whole number from 32 to 1024; the host uses 256 (the "
         "default)"},
        {"heap of zero", R"({"javaHeapMB": 0})", "javaHeapMB is 0, not a whole number"},
        {"heap of one", R"({"javaHeapMB": 1})", "javaHeapMB is 1, not a whole number"},
        {"heap as text", R"({"javaHeapMB": "512"})", R"(javaHeapMB is "512", not a whole number)"},
        {"heap over two lines", "{\"javaHeapMB\":\n 12.5}",
         "javaHeapMB is 12.5, not a whole number"},
        {"heap in range", R"({"javaHeapMB": 64, "init_cfg": {"width": 640, "height": 360}})",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir game;
        TempDir writable;
        game.write("src/main.lua", "print('[probe] main ran')\nengine.quit(0)\n");
        game.write("config.json", c.config);
        const zeltest::HostRun run = runGame(game, writable, "--frames 3");
        EXPECT_EQ(run.status, 0) << run.output;
        const size_t ran = positionOf(run.output, "[probe] main ran");
        const std::string file = game.dir() + "config.json";
        EXPECT_EQ(occurrences(run.output, "config.json"), occurrences(run.output, file))
            << "only the user's file is named\n"
            << run.output;
        if (c.warning == nullptr) {
            EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
            continue;
        }
        EXPECT_LT(positionOf(run.output, "[host] warning: " + file + ": " + c.warning), ran)
            << run.output;
    }
}

// The main chunk runs before the first frame (frame count 0); the first frame's delta is 0
// when frames are paced in wall time (nothing to measure from) and the interval with
// --fixed-dt.
TEST(RunDiagnostics, MainChunkAndFirstFrameTimes) {
    struct Case {
        const char* options;
        const char* first;
    };
    const Case cases[] = {
        {"--frames 3", "[probe] frame 1 dt 0.000000"},
        {"--frames 3 --fixed-dt", "[probe] frame 1 dt 0.033333"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        TempDir game;
        TempDir writable;
        writeGame(game,
                  "local loop = engine.MainLoop:getInstance()\n"
                  "print(string.format('[probe] main chunk frame %d delta %g', "
                  "loop:getFrameCount(), loop:getDeltaTime()))\n"
                  "engine.Scheduler:schedule(function(dt)\n"
                  "    print(string.format('[probe] frame %d dt %.6f', loop:getFrameCount(), dt))\n"
                  "    engine.quit(0)\n"
                  "end)\n");
        const zeltest::HostRun run = runHost("--no-server --no-update-server --game " + game.str() +
                                             " --writable " + writable.str() + " " + c.options);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_LT(positionOf(run.output, "[probe] main chunk frame 0 delta 0\n"),
                  positionOf(run.output, c.first));
    }
}

// Malformed options are refused with status 2 and a usage line, before anything runs.
TEST(RunDiagnostics, MalformedOptionsAreRefusedWithUsage) {
    struct Case {
        const char* options;
        const char* message;
    };
    const Case cases[] = {
        {"--server 127.0.0.1",
         "--server needs HOST:PORT with a port from 1 to 65535, not "
         "'127.0.0.1'"},
        {"--server 127.0.0.1:0", "not '127.0.0.1:0'"},
        {"--server 127.0.0.1:70000", "not '127.0.0.1:70000'"},
        {"--server :4000", "not ':4000'"},
        {"--server [::1]", "not '[::1]'"},
        {"--server []:4000", "not '[]:4000'"},
        {"--server ::1:0", "not '::1:0'"},
        {"--server", "--server needs a value"},
        {"--net-log --frames 3", "--net-log needs a value"},
        {"--service-log", "--service-log needs a value"},
        {"--shots --frames 3", "--shots needs a value, not the option --frames"},
        {"--frames abc", "--frames needs a positive whole number, not 'abc'"},
        {"--input", "--input needs a value"},
        {"--shots-keep", "--shots-keep needs --shots DIR"},
        {"--bogus", "unknown option --bogus"},
    };
    TempDir game;
    game.write("src/main.lua", "print('[probe] main ran')\nengine.quit(0)\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const zeltest::HostRun run =
            runHost("--no-server --fixed-dt --game " + game.str() + " " + c.options);
        EXPECT_EQ(run.status, 2) << run.output;
        const size_t said = positionOf(run.output, c.message);
        EXPECT_EQ(run.output.rfind("zel-run: ", said), run.output.rfind('\n', said) + 1)
            << "the line is the host's";
        positionOf(run.output, "usage: zel-run");
        EXPECT_EQ(run.output.find("[probe] main ran"), std::string::npos) << run.output;
    }
}

// --server takes HOST:PORT, [IPV6]:PORT and a bare IPv6 literal with its port; the scripts get
// HOST:PORT with the host bare, which Start connects to (here a listener on ::1).
TEST(RunDiagnostics, ServerAddressFormsReachTheScripts) {
    const int listener = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener, 8) != 0) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    const std::string port = std::to_string(ntohs(a.sin6_port));
    TempDir game;
    TempDir writable;
    game.write("src/main.lua", R"(
local address = os.getenv("ZEL_GAME_SERVER")
print("[probe] server " .. tostring(address))
local host, port = address:match("^(.+):(%d+)$")
local net = CNetEngine:create()
net:registerScriptHandler(function(ok)
    print("[probe] connected " .. ok)
    engine.quit(0)
end, CNetEngine.TYPE_ONCONNECT)
print("[probe] start " .. (net:Start(host, tonumber(port), 5) > 0 and "ok" or "failed"))
)");
    struct Case {
        std::string option;
        std::string scripts;
    };
    const Case cases[] = {
        {"[::1]:" + port, "::1:" + port},
        {"::1:" + port, "::1:" + port},
        {"[0:0:0:0:0:0:0:1]:" + port, "0:0:0:0:0:0:0:1:" + port},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const zeltest::HostRun run =
            runHost("--server " + c.option + " --fixed-dt --frames 3000 --game " + game.str() +
                    " --writable " + writable.str());
        EXPECT_EQ(run.status, 0) << run.output;
        positionOf(run.output, "[probe] server " + c.scripts + "\n");
        positionOf(run.output, "[probe] start ok");
        positionOf(run.output, "[probe] connected 1");
    }
    ::close(listener);
}

// With --service-log, each service call that returns false or nothing says why in the file;
// the values scripts get are unchanged (invoke: done, method, parameters; callfunc: none) and
// no parameter text reaches the file.
TEST(RunDiagnostics, ServiceLogSaysWhyCallsWereRefused) {
    TempDir game;
    TempDir writable;
    TempDir logs;
    writeGame(game, R"(
local sdk = SdkManager:getInstance()
local function show(what, ...) print('[probe] ' .. what .. ' -> ' .. tostring(select('#', ...)) .. ' ' .. tostring((...))) end
show('unknown method', sdk:invoke('logn', '["u", "secret-pw"]'))
show('too few strings', sdk:invoke('login', '["secret-pw"]'))
show('unparsable', sdk:invoke('checkAccountExist', '["secret-pw"'))
show('not strings', sdk:invoke('getSmsCaptcha', '[1, 2, 3]'))
show('unknown id', sdk:callfunc(999, 'secret-pw'))
show('good row', sdk:invoke('loginByHistory', '[]'))
engine.quit(0)
)");
    const std::string logPath = logs.dir() + "service.log";
    const zeltest::HostRun run = runGame(game, writable, "--frames 3 --service-log " + logPath);
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* shown :
         {"[probe] unknown method -> 3 false", "[probe] too few strings -> 3 false",
          "[probe] unparsable -> 3 false", "[probe] not strings -> 3 false",
          "[probe] unknown id -> 0 nil", "[probe] good row -> 3 true"}) {
        positionOf(run.output, shown);
    }
    const std::string log = readFile(logPath);
    for (const char* line : {
             "[SERVICE] invoke(\"logn\") returned false: no such method\n",
             "[SERVICE] invoke(\"login\") returned false: it needs 2 strings, the parameters "
             "gave 1\n",
             "[SERVICE] invoke(\"checkAccountExist\") returned false: it needs 1 string, the "
             "parameters gave 0; the parameter text does not parse: ",
             "[SERVICE] invoke(\"getSmsCaptcha\") returned false: it needs 1 or 2 strings, the "
             "parameters gave 0; elements that are not strings are skipped\n",
             "[SERVICE] callfunc(999) returned nothing: no service has this id",
         }) {
        positionOf(log, line);
    }
    EXPECT_EQ(occurrences(log, "[SERVICE]"), 5u) << log;
    EXPECT_EQ(log.find("secret-pw"), std::string::npos) << log;

    const zeltest::HostRun quiet = runGame(game, writable, "--frames 3");
    EXPECT_EQ(quiet.output.find("[SERVICE]"), std::string::npos) << quiet.output;
}

// A shots folder holding earlier shots is cleared, one holding anything else is refused, and
// --shots-keep adds to either; shots are named by the engine's frame and opaque.
TEST(RunDiagnostics, ShotsFolderIsClearedOrRefused) {
    TempDir game;
    TempDir writable;
    writeGame(game, R"(
local loop = engine.MainLoop:getInstance()
local scene = engine.Scene:create()
local label = engine.Label:create('faded', 40)
label:setPosition(160, 90)
label:setOpacity(80)
scene:addChild(label)
loop:runWithScene(scene)
)");
    struct Case {
        const char* what;
        std::vector<std::string> before;
        const char* options;
        int status;
        std::vector<std::string> after;
    };
    const std::vector<std::string> run3 = {"frame_000001.png", "frame_000002.png",
                                           "frame_000003.png"};
    const Case cases[] = {
        {"empty folder", {}, "", 0, run3},
        {"earlier shots cleared", {"frame_000099.png"}, "", 0, run3},
        {"other files refused",
         {"frame_000099.png", "notes.txt"},
         "",
         2,
         {"frame_000099.png", "notes.txt"}},
        {"kept with --shots-keep",
         {"frame_000099.png", "notes.txt"},
         " --shots-keep",
         0,
         {"frame_000001.png", "frame_000002.png", "frame_000003.png", "frame_000099.png",
          "notes.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir shots;
        for (const std::string& name : c.before) {
            shots.write(name, "x");
        }
        const zeltest::HostRun run =
            runGame(game, writable, "--frames 3 --size 320x180 --shots " + shots.str() + c.options);
        EXPECT_EQ(run.status, c.status) << run.output;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(shots.str())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.after);
        if (c.status == 2) {
            positionOf(run.output, "holds notes.txt, which is not a shot");
            continue;
        }
        engine::PngImage image;
        ASSERT_TRUE(engine::PngImage::readFile(shots.dir() + "frame_000003.png", image));
        bool lit = false;
        for (size_t i = 0; i < image.rgba.size(); i += 4) {
            ASSERT_EQ(image.rgba[i + 3], 255) << "pixel " << i / 4 << " is not opaque";
            lit = lit || image.rgba[i] > 0;
        }
        EXPECT_TRUE(lit) << "the faded label shows";
    }
}

// Replayed touches reach the listener in the frame the file names, in design units from the
// bottom-left (the file holds the view's pixels from the top-left); a bad line is refused.
TEST(RunDiagnostics, ReplayedTouchesReachTheListener) {
    TempDir game;
    TempDir writable;
    TempDir input;
    writeGame(game, R"(
local loop = engine.MainLoop:getInstance()
engine.Touch:addListener(function(phase, id, x, y)
    print(string.format('[probe] %s %d %.1f %.1f in frame %d', phase, id, x, y, loop:getFrameCount()))
end)
)");
    input.write("taps.txt",
                "# FRAME PHASE ID X Y\n"
                "3 began 0 100 50\n"
                "\n"
                "4 moved 0 110.5 60\n"
                "6 ended 0 120 70\n"
                "6 began 1 300 170\n"
                "7 cancelled 1 300 170\n");
    const zeltest::HostRun run =
        runGame(game, writable, "--frames 8 --size 320x180 --input " + input.dir() + "taps.txt");
    EXPECT_EQ(run.status, 0) << run.output;
    size_t last = 0;
    for (const char* line :
         {"[probe] began 0 100.0 130.0 in frame 3", "[probe] moved 0 110.5 120.0 in frame 4",
          "[probe] ended 0 120.0 110.0 in frame 6", "[probe] began 1 300.0 10.0 in frame 6",
          "[probe] cancelled 1 300.0 10.0 in frame 7"}) {
        const size_t at = positionOf(run.output, line);
        EXPECT_GT(at, last) << line << " in order";
        last = at;
    }
    positionOf(run.output, "[host] touches sent: 5 of 5");

    for (const char* bad : {"3 tapped 0 1 2", "0 began 0 1 2", "3 began 0 1", "x began 0 1 2"}) {
        SCOPED_TRACE(bad);
        input.write("bad.txt", std::string("1 began 0 5 5\n") + bad + "\n");
        const zeltest::HostRun refused =
            runGame(game, writable, "--frames 3 --input " + input.dir() + "bad.txt");
        EXPECT_EQ(refused.status, 2) << refused.output;
        positionOf(refused.output, "zel-run: --input " + input.dir() + "bad.txt:2: ");
    }
}

// Labels, Latin and Chinese, show their pixels in a shot where they stand, in their colour,
// and nothing elsewhere; setString replaces the text.
TEST(RunDiagnostics, LabelsShowInShots) {
    TempDir game;
    TempDir writable;
    TempDir shots;
    writeGame(game, R"(
local loop = engine.MainLoop:getInstance()
local scene = engine.Scene:create()
local score = engine.Label:create('Score 0', 32)
score:setPosition(80, 135)
score:setColor(255, 0, 0)
score:setString('Score 42')
local chinese = engine.Label:create('中文得分', 32)
chinese:setPosition(240, 45)
chinese:setColor(0, 255, 0)
scene:addChild(score)
scene:addChild(chinese)
loop:runWithScene(scene)
for _, label in ipairs({score, chinese}) do
    local w, h = label:getContentSize()
    print(string.format('[probe] %s %d %d', label:getString(), w, h))
end
)");
    const zeltest::HostRun run =
        runGame(game, writable, "--frames 2 --size 320x180 --shots " + shots.str());
    ASSERT_EQ(run.status, 0) << run.output;
    positionOf(run.output, "[probe] Score 42 ");
    positionOf(run.output, "[probe] 中文得分 ");
    engine::PngImage image;
    ASSERT_TRUE(engine::PngImage::readFile(shots.dir() + "frame_000002.png", image));
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 180);
    // Image rows run top-down; the scene's y runs up. Each label's box, from its size.
    struct Box {
        const char* what;
        int channel;
        int cx, cy;
    };
    const Box boxes[] = {{"Score 42", 0, 80, 135}, {"中文得分", 1, 240, 45}};
    int lit[2] = {0, 0};
    int stray = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = &image.rgba[static_cast<size_t>((y * 320 + x) * 4)];
            if (p[0] < 128 && p[1] < 128) {
                continue;
            }
            const int sceneY = image.height - 1 - y;
            bool inside = false;
            for (int b = 0; b < 2; ++b) {
                // Generous half sizes: the texts are under 140 x 40 units.
                if (std::abs(x - boxes[b].cx) < 75 && std::abs(sceneY - boxes[b].cy) < 22) {
                    inside = true;
                    lit[b] += p[boxes[b].channel] >= 128 && p[boxes[b].channel ^ 1] < 128;
                }
            }
            stray += inside ? 0 : 1;
        }
    }
    EXPECT_GT(lit[0], 100) << "the score's red pixels";
    EXPECT_GT(lit[1], 100) << "the Chinese label's green pixels";
    EXPECT_EQ(stray, 0) << "lit pixels outside the labels";
}
