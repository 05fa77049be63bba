// The first-game page's files, taken from the page itself, run under the real host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include "app/HostRun.h"
#include "support/TempDir.h"

namespace {

using zeltest::positionOf;
using zeltest::TempDir;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Every fenced block that names a file (```lua src/main.lua) is written into a game folder;
// the game runs against the reference server, counts the replayed taps, gets the server's
// answer, pours water into its drain, ends itself, and finds its high score on the next run.
// The server says whom it served and a summary; its packets only with --server-log packets.
TEST(FirstGameDoc, TheGameOnThePageRuns) {
    const std::string page =
        readFile(std::string(std::getenv("ZEL_SOURCE_DIR")) + "/docs/first-game.md");
    ASSERT_FALSE(page.empty());
    TempDir game;
    TempDir files;
    TempDir writable;
    const std::regex block("```\\w+ ([^\\n]+)\\n([\\s\\S]*?)```");
    int written = 0;
    for (std::sregex_iterator it(page.begin(), page.end(), block), end; it != end; ++it) {
        const std::string name = (*it)[1].str();
        (name == "input.txt" ? files : game).write(name, (*it)[2].str());
        ++written;
    }
    ASSERT_EQ(written, 4) << "config.json, src/main.lua, input.txt and src/water.lua";

    const std::string options = "--fixed-dt --game " + game.str() + " --writable " +
                                writable.str() + " --input " + files.dir() + "input.txt --strict";
    const zeltest::HostRun first = zeltest::runHost(options);
    EXPECT_EQ(first.status, 0) << first.output;
    positionOf(first.output, "[game] best so far: 0");
    positionOf(first.output, "[game] connected: true");
    positionOf(first.output, "[game] tap at 320, 180: score 2");
    positionOf(first.output, "[game] answer of type 1001: 'hello'");
    std::smatch caught;
    ASSERT_TRUE(
        std::regex_search(first.output, caught, std::regex("\\[game\\] the drain caught (\\d+)\n")))
        << first.output;
    EXPECT_GT(std::stoi(caught[1].str()), 0) << "no water reached the drain";
    positionOf(first.output, "[game] done: score 2 after ");  // 90 frames or more: the network
    EXPECT_EQ(first.output.find("[host] warning"), std::string::npos) << first.output;
    positionOf(first.output, "[server] accept conn=1 from 127.0.0.1:");
    positionOf(first.output, "[server] summary: 1 connection, ");
    EXPECT_EQ(first.output.find("[server] recv"), std::string::npos) << first.output;

    const zeltest::HostRun second = zeltest::runHost(options + " --server-log packets");
    EXPECT_EQ(second.status, 0) << second.output;
    positionOf(second.output, "[game] best so far: 2");
    positionOf(second.output, "[server] recv conn=1 type=1000 length=17 extra=0 payload=");
}
