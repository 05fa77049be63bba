// Command line of zel-game-server: every option lands in the options, bad input is refused
// with a reason and changes nothing.
#include "server/ServerArgs.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using zelserver::ParseServerArgs;
using zelserver::ServerCommandLine;

// Defaults with no argument, and every option once.
TEST(ServerArgs, DefaultsAndEveryOption) {
    ServerCommandLine cl;
    std::string error;
    ASSERT_TRUE(ParseServerArgs({}, cl, error));
    EXPECT_EQ(cl.options.host, "127.0.0.1");
    EXPECT_EQ(cl.options.port, 0);
    EXPECT_TRUE(cl.options.heartbeatReply);
    EXPECT_TRUE(cl.options.echo);
    EXPECT_FALSE(cl.quiet);

    ASSERT_TRUE(ParseServerArgs(
        {"--port", "4567", "--host", "::1", "--no-heartbeat-reply", "--heartbeat-delay", "0.25",
         "--close-after", "3", "--stall", "--byte-by-byte", "--send-short-length", "--silent",
         "--no-echo", "--quiet"},
        cl, error))
        << error;
    const auto& o = cl.options;
    EXPECT_EQ(o.port, 4567);
    EXPECT_EQ(o.host, "::1");
    EXPECT_FALSE(o.heartbeatReply);
    EXPECT_EQ(o.heartbeatDelay, 250ms);
    EXPECT_EQ(o.closeAfterPackets, 3);
    EXPECT_TRUE(o.stall && o.byteByByte && o.sendShortLength && o.silent);
    EXPECT_FALSE(o.echo);
    EXPECT_TRUE(cl.quiet);
}

// --log picks what is logged; --quiet is --log none.
TEST(ServerArgs, LogLevels) {
    struct Case {
        std::vector<std::string> args;
        bool quiet;
        bool packets;
    };
    const Case cases[] = {
        {{}, false, false},
        {{"--log", "events"}, false, false},
        {{"--log", "packets"}, false, true},
        {{"--log", "none"}, true, false},
        {{"--quiet"}, true, false},
        {{"--log", "packets", "--quiet"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        ServerCommandLine cl;
        std::string error;
        ASSERT_TRUE(ParseServerArgs(c.args, cl, error)) << error;
        EXPECT_EQ(cl.quiet, c.quiet);
        EXPECT_EQ(cl.logPackets, c.packets);
    }
}

// Each bad command line names its fault and leaves the earlier options as they were.
TEST(ServerArgs, RejectsBadInput) {
    const std::vector<std::vector<std::string>> bad = {
        {"--port"},
        {"--port", "65536"},
        {"--port", "-1"},
        {"--port", "12x"},
        {"--port", ""},
        {"--heartbeat-delay", "soon"},
        {"--heartbeat-delay", "-1"},
        {"--heartbeat-delay", "nan"},
        {"--close-after", "0"},
        {"--host", ""},
        {"--frobnicate"},
        {"--stall", "--port"},
        {"--log"},
        {"--log", "all"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        ServerCommandLine cl;
        cl.options.port = 99;
        std::string error;
        EXPECT_FALSE(ParseServerArgs(args, cl, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(cl.options.port, 99);
        EXPECT_FALSE(cl.options.stall);
    }
}

}  // namespace
