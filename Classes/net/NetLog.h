#pragma once

#include <functional>
#include <string>

namespace zelframe {

/// Diagnostic lines of the network engine: "[NET DEBUG] " or "[NET ERROR] " followed by the
/// text. Lines go nowhere until a sink is set; hosts switch one on to write a debug file.
class NetLog {
public:
    /// Receives each composed line (no trailing newline), on whatever thread logged it.
    using Sink = std::function<void(const std::string& line)>;

    /// Replaces the sink; an empty sink switches the lines off (the default). The sink must not
    /// log through NetLog itself.
    static void setSink(Sink sink);
    /// Whether a sink is set, so callers can skip building texts nobody reads.
    static bool enabled();

    /// Logs "[NET DEBUG] " + text.
    static void debug(const std::string& text);
    /// Logs "[NET ERROR] " + text.
    static void error(const std::string& text);
    /// As debug(std::string); builds nothing while the lines are off.
    static void debug(const char* text);
    /// As error(std::string); builds nothing while the lines are off.
    static void error(const char* text);
};

}  // namespace zelframe
