#pragma once

#include <functional>
#include <string>

namespace engine {

/// Writes one line to the engine log (standard error unless a sink is set), printf-style.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Receives each log line without its trailing newline.
using LogSink = std::function<void(const std::string& line)>;

/// Replaces the log destination; an empty sink restores standard error.
void setLogSink(LogSink sink);

}  // namespace engine
