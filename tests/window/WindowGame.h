#pragma once

// A small game for the window tests and the helpers that run it in a window on a private X
// server: its folder, its window, the host's options.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/HostRun.h"
#include "support/TempDir.h"
#include "window/HostProcess.h"
#include "window/XServer.h"

namespace zeltest {

/// The frame size of the test games.
constexpr int kWindowWidth = 320;
/// See kWindowWidth.
constexpr int kWindowHeight = 200;

/// A game folder with a 320x200 landscape configuration and `main` as src/main.lua.
inline void writeWindowGame(TempDir& game, const std::string& main) {
    game.write("config.json",
               "{\"init_cfg\": {\"isLandscape\": true, \"name\": \"w\", \"width\": 320, "
               "\"height\": 200}}\n");
    game.write("src/main.lua", main);
}

/// The title of the window the host opens on `game`.
inline std::string windowTitle(const TempDir& game) {
    return "zel: " + game.str().substr(game.str().rfind('/') + 1);
}

/// Options for a run of `game` without servers, with its own writable folder.
inline std::string gameOptions(const TempDir& game, const TempDir& writable) {
    return "--no-server --no-update-server --game " + game.str() + " --writable " + writable.str();
}

/// Runs xdotool on the server with `arguments`; true when it succeeded.
inline bool xdotool(const XServer& x, const std::string& arguments) {
    const std::string command = "DISPLAY=" + x.displayName() + " xdotool " + arguments;
    return std::system(command.c_str()) == 0;
}

}  // namespace zeltest
