// Keeps libprotobuf's error lines out of fuzz runs: each rejected input logs one, which
// floods the disk over a long run.
#pragma once

#include <google/protobuf/stubs/logging.h>

namespace zeltest {

/// Drops every libprotobuf log line for the rest of the process; call once at start.
inline void QuietProtobuf() {
    google::protobuf::SetLogHandler(
        [](google::protobuf::LogLevel, const char*, int, const std::string&) {});
}

}  // namespace zeltest
