#pragma once

#include <functional>
#include <string>

namespace engine {

/// What the Java host's native entries do, kept free of JNI so it can be driven directly.
/// Runs on the host's threads: create() on the activity thread, everything else on the GL
/// thread. The hooks are set once by the app, from any thread.
class HostGlue {
public:
    /// Makes the GL view with the given frame size and installs it; true when made.
    using GlViewFactory = std::function<bool(int width, int height)>;
    /// Writes the current frame as a PNG file; true when written.
    using FrameCapture = std::function<bool(const std::string& path)>;
    /// Number of script errors that escaped their handlers so far.
    using ErrorCounter = std::function<int()>;
    /// Why the launch ran no script (a line for the host to print); empty when one ran.
    using LaunchReporter = std::function<std::string()>;

    /// Sets how the host's own GL view is made (used only when the host passes a size).
    static void setGlViewFactory(GlViewFactory factory);
    /// Sets how frames are captured.
    static void setFrameCapture(FrameCapture capture);
    /// Sets where the escaped-error count comes from.
    static void setErrorCounter(ErrorCounter counter);
    /// Sets how the app tells the host why its launch ran no script. The app itself stays
    /// silent about it; only the host asks.
    static void setLaunchReporter(LaunchReporter reporter);

    /// Roots the file-search service at `root` (search paths: root, then root's "src/")
    /// and sets the writable directory.
    static void setPaths(const std::string& root, const std::string& writable);
    /// With `on`, every frame's delta is the frame interval instead of wall time.
    static void setFixedDelta(bool on);

    /// Runs the start-up hook and asks the application for its GL context attributes;
    /// only the first call does anything.
    static void create();
    /// create() if not done, then the host's GL view when both sizes are positive, then
    /// the application's launch. False, without launching, when that view cannot be made
    /// (the phone never launches without its view); only the first call launches, later
    /// calls return false.
    static bool init(int width, int height);
    /// After init(), on the GL thread: why no script ran: the host's view that could not be
    /// made, else the app's reporter; empty when a script ran or no reporter is set.
    static std::string launchReport();
    /// One frame of the main loop.
    static void render();

    /// The application is about to lose focus.
    static void resignActive();
    /// The application got focus back.
    static void becomeActive();
    /// The application went to the background.
    static void enterBackground();
    /// The application is coming back to the foreground.
    static void enterForeground();

    /// Whether a script asked to end the run.
    static bool isQuitRequested();
    /// The exit code the script asked for.
    static int exitCode();
    /// Captures the frame to `path`; false without a capture hook.
    static bool captureFrame(const std::string& path);
    /// Escaped script errors; 0 without a counter.
    static int errorCount();
    /// The main loop's frame interval in seconds.
    static double animationInterval();

    /// Forgets that create() and init() ran and drops the hooks (tests only).
    static void resetForTests();
};

}  // namespace engine
