#pragma once

#include <string>
#include <vector>

#include "server/GameServer.h"

namespace zelserver {

/// What the command line of zel-game-server asks for.
struct ServerCommandLine {
    GameServerOptions options;
    bool quiet = false;       ///< No log lines at all (--log none, --quiet).
    bool logPackets = false;  ///< A line per packet read too (--log packets).
    bool help = false;        ///< Print the usage and exit.
};

/// The usage text, one option per line.
std::string ServerUsage();

/// Parses the arguments after the program name into `out`; false with a reason in `error` for an
/// unknown option, a missing value or a value out of range (nothing else is changed then).
bool ParseServerArgs(const std::vector<std::string>& args, ServerCommandLine& out,
                     std::string& error);

}  // namespace zelserver
