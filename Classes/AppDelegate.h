#pragma once

#include <string>

#include "engine/app/Application.h"

namespace zelframe {

/// The application delegate: launches the game's scripts and relays the app's lifecycle.
class AppDelegate : public engine::Application {
public:
    AppDelegate();
    /// Discards the launch configuration (the desktop has no audio player to shut down).
    ~AppDelegate() override;

    /// Runs the launch sequence once; true unless it had to make the GL view and the
    /// configured size could not make one (then it stops there).
    bool applicationDidFinishLaunching() override;
    /// Stops the frame loop, flags the network engine, posts "APP_ENTER_BACKGROUND_EVENT".
    void applicationDidEnterBackground() override;
    /// Restarts the frame loop, clears the network flag, posts "APP_ENTER_FOREGROUND_EVENT".
    void applicationWillEnterForeground() override;
    /// Posts "APP_RESIGN_ACTIVE_EVENT".
    void applicationWillResignActive() override;
    /// Posts "APP_BECOME_ACTIVE_EVENT".
    void applicationDidBecomeActive() override;
    /// Gives the GL view its context attributes: RGBA 8888, depth 24, stencil 8.
    void initGLContextAttrs() override;

    /// Stores the launch mode; nothing reads it.
    void setLaunchMode(int mode) { launchMode = mode; }
    /// Stores the debug mode scripts see as _DEBUG_MODE (only before launch).
    void setDebugMode(int mode) { debugMode = mode; }
    /// The launch mode.
    int getLaunchMode() const { return launchMode; }
    /// The debug mode.
    int getDebugMode() const { return debugMode; }

    /// Puts the update directories under the writable path and the packaged directories in
    /// front of the search paths, and loads the file-name lookup dictionary when present.
    void initResourcePath();

    /// The error that escaped `require 'main'` (with its traceback); empty when none did.
    const std::string& getMainChunkError() const { return mainChunkError; }

private:
    std::string mainChunkError;
    int launchMode = 1;
    int debugMode = 0;
};

}  // namespace zelframe
