#pragma once

#include <functional>
#include <string>

namespace zelframe {

/// Why a service call of the scripts returned false or nothing: "[SERVICE] <text>" lines that
/// go nowhere until a host sets a sink. The parameters themselves are never written (they
/// may hold a password); only their count and why their text does not parse.
class ServiceLog {
public:
    /// Receives each composed line (no trailing newline), on the thread that logged it.
    using Sink = std::function<void(const std::string& line)>;

    /// Replaces the sink; an empty sink switches the lines off (the default).
    static void setSink(Sink sink);
    /// Whether a sink is set.
    static bool enabled();

    /// invoke(method, params) returned false: `need` says how many strings the method takes
    /// ("" for an unknown method), `got` how many the parameter text gave.
    static void invokeRefused(const std::string& method, const std::string& params,
                              const char* need, size_t got);
    /// callfunc(id, ...) returned nothing because no service has the id.
    static void unknownCallId(int id);
};

}  // namespace zelframe
