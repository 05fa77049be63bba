// The command line of zel-game-server.
#include "server/ServerArgs.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace zelserver {

namespace {

// Turns the argument list into a ServerCommandLine in one pass from left to right, and holds the
// usage text. Two strict number readers accept a value only when the whole text is a number inside
// the given range; the parser turns their refusal into a message that quotes the input. The work
// happens on a copy of the result, handed over only after the last argument has passed, so a
// failed parse leaves the caller's settings as they were.
bool ParseInt(const std::string& text, long lo, long hi, long& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtol reports overflow through errno but does not clear it on success, so a stale value
    // from an earlier call would reject a good number.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // `end` stands at the first character not consumed: "80x" stops at the x and is refused, and
    // so is a text without digits, where `end` stays at the start.
    if (errno != 0 || *end != '\0' || v < lo || v > hi) {
        return false;
    }
    value = v;
    return true;
}

bool ParseSeconds(const std::string& text, std::chrono::milliseconds& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan". A NaN would pass both range tests, because every ordering
    // comparison with it is false, so isfinite has to catch it.
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < 0 || v > 86400) {
        return false;
    }
    // Rounds to the nearest millisecond: "1.5" gives 1500, and "0.0004" gives 0, which means no
    // delay.
    value = std::chrono::milliseconds(std::llround(v * 1000));
    return true;
}

}  // namespace

std::string ServerUsage() {
    return "usage: zel-game-server [options]\n"
           "  --host H               address to listen on (default 127.0.0.1)\n"
           "  --port N               port, 0 picks a free one (default 0)\n"
           "  --no-heartbeat-reply   never answer heartbeats\n"
           "  --heartbeat-delay S    answer each heartbeat S seconds late (fractions allowed)\n"
           "  --close-after N        close a connection after its N-th packet\n"
           "  --stall                accept but never read\n"
           "  --byte-by-byte         write answers one byte at a time\n"
           "  --send-short-length    send a frame whose length field is 8 on accept\n"
           "  --silent               accept and read, never answer\n"
           "  --no-echo              do not echo ordinary packets\n"
           "  --log WHAT             events (default: connections, closes and why, faults, a\n"
           "                         summary at the end), packets (events and every packet\n"
           "                         read, heartbeats included) or none\n"
           "  --quiet                the same as --log none\n"
           "  --help                 this text\n";
}

bool ParseServerArgs(const std::vector<std::string>& args, ServerCommandLine& out,
                     std::string& error) {
    // Options that are not named keep the values the caller passed in.
    ServerCommandLine cl = out;
    GameServerOptions& o = cl.options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves `i` past it, so the loop does not read it again as an
        // option. It is taken whatever it looks like: in `--port --stall` the port's value is
        // "--stall", which ParseInt then refuses.
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        std::string v;
        long n = 0;
        if (a == "--host") {
            if (!value(v)) {
                return false;
            }
            if (v.empty()) {
                error = "--host needs a non-empty value";
                return false;
            }
            o.host = v;
        } else if (a == "--port") {
            if (!value(v)) {
                return false;
            }
            if (!ParseInt(v, 0, 65535, n)) {
                error = "--port wants 0..65535, got '" + v + "'";
                return false;
            }
            o.port = static_cast<uint16_t>(n);
        } else if (a == "--heartbeat-delay") {
            if (!value(v)) {
                return false;
            }
            if (!ParseSeconds(v, o.heartbeatDelay)) {
                error = "--heartbeat-delay wants seconds 0..86400, got '" + v + "'";
                return false;
            }
        } else if (a == "--close-after") {
            if (!value(v)) {
                return false;
            }
            // The upper bound keeps the count within int for the cast below. Zero is refused here,
            // although it is the field's default and means that connections are not closed by
            // count.
            if (!ParseInt(v, 1, 1000000000, n)) {
                error = "--close-after wants a count of at least 1, got '" + v + "'";
                return false;
            }
            o.closeAfterPackets = static_cast<int>(n);
        } else if (a == "--no-heartbeat-reply") {
            o.heartbeatReply = false;
        } else if (a == "--stall") {
            o.stall = true;
        } else if (a == "--byte-by-byte") {
            o.byteByByte = true;
        } else if (a == "--send-short-length") {
            o.sendShortLength = true;
        } else if (a == "--silent") {
            o.silent = true;
        } else if (a == "--no-echo") {
            o.echo = false;
        } else if (a == "--log") {
            if (!value(v)) {
                return false;
            }
            if (v != "none" && v != "events" && v != "packets") {
                error = "--log wants none, events or packets, got '" + v + "'";
                return false;
            }
            // Both flags are set each time, so the last of several --log and --quiet options wins:
            // `--quiet --log packets` ends up logging packets.
            cl.quiet = v == "none";
            cl.logPackets = v == "packets";
        } else if (a == "--quiet") {
            cl.quiet = true;
            cl.logPackets = false;
        } else if (a == "--help" || a == "-h") {
            // Parsing goes on after this, so a bad argument later on still fails the whole call
            // and the caller gets the error instead of the help.
            cl.help = true;
        } else {
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    out = cl;
    return true;
}

}  // namespace zelserver
