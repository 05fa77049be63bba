#pragma once

// Runs bin/zel-run (the real Java host on the real library) and collects what it printed.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <initializer_list>
#include <string>

namespace zeltest {

/// The exit status and the whole output (standard output and error) of one host run.
struct HostRun {
    int status = -1;
    std::string output;
};

/// Runs `environment zel-run options` through the shell.
inline HostRun runHost(const std::string& options, const std::string& environment = "") {
    HostRun run;
    const std::string command = environment + " " + ZEL_RUN + " " + options + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, got);
    }
    const int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

/// Where `part` occurs in `text`; a failure naming it when it does not.
inline size_t positionOf(const std::string& text, const std::string& part) {
    const size_t at = text.find(part);
    EXPECT_NE(at, std::string::npos) << "missing: " << part << "\n" << text;
    return at;
}

/// Checks that every one of `parts` occurs in `text`, each after the one before it.
inline void expectInOrder(const std::string& text, std::initializer_list<std::string> parts) {
    const std::string* previous = nullptr;
    size_t previousAt = 0;
    for (const std::string& part : parts) {
        const size_t at = positionOf(text, part);
        if (previous != nullptr) {
            EXPECT_LT(previousAt, at) << part << " comes before " << *previous;
        }
        previous = &part;
        previousAt = at;
    }
}

}  // namespace zeltest
