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
    /// The script error that escaped in every one of the latest frames for the longest time.
    struct RepeatedError {
        /// Its first line; empty when the last frame had none.
        std::string text;
        /// The frames' time in seconds (frames times their interval, not wall time).
        double seconds = 0.0;
    };
    /// Where the longest-repeated error comes from.
    using RepeatedErrorSource = std::function<RepeatedError()>;
    /// Why the launch ran no script (a line for the host to print); empty when one ran.
    using LaunchReporter = std::function<std::string()>;

    /// Work run by endFrame() or endRun().
    using Hook = std::function<void()>;
    /// The warnings about the launch configuration (lines for the host); empty when none.
    using ConfigReporter = std::function<std::string()>;

    /// Sets how the host's own GL view is made (used only when the host passes a size).
    static void setGlViewFactory(GlViewFactory factory);
    /// Sets how frames are captured.
    static void setFrameCapture(FrameCapture capture);
    /// Sets where the escaped-error count comes from.
    static void setErrorCounter(ErrorCounter counter);
    /// Sets where the error that escapes every frame comes from.
    static void setRepeatedErrorSource(RepeatedErrorSource source);
    /// Sets how the app tells the host why its launch ran no script. The app itself stays
    /// silent about it; only the host asks.
    static void setLaunchReporter(LaunchReporter reporter);
    /// Sets what runs after every frame the host renders.
    static void setFrameEndHook(Hook hook);
    /// Sets what runs once when the host ends the run.
    static void setRunEndHook(Hook hook);
    /// Sets where the warning about the launch configuration comes from.
    static void setConfigReporter(ConfigReporter reporter);
    /// The text of the first script error that escaped; empty when none did.
    using ErrorText = std::function<std::string()>;
    /// Sets where the first escaped error's text comes from.
    static void setFirstErrorSource(ErrorText source);
    /// The first escaped script error's text; empty without a source.
    static std::string firstErrorText();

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
    /// One frame of the main loop, then the frame-end hook.
    static void render();
    /// The run ends: the run-end hook, once per call.
    static void endRun();
    /// The app's warnings about its launch configuration, one a line; empty when none. Asked
    /// after the paths are set and before init(), so they come before any script's output.
    static std::string configReport();
    /// Frames the engine ran (the main loop's count; frames are skipped while it is stopped).
    static long long frameCount();

    /// A touch as the phone's view reports it: an action code (0 down, 1 up, 2 move,
    /// 3 cancel), the pointer id and view pixels from the top-left corner. Queued for the
    /// next frame in design units from the bottom-left; false, queuing nothing, for another
    /// action code or before the window has a size.
    static bool touch(int action, int id, float x, float y);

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
    /// The error that escaped in every one of the latest frames for the longest time; none
    /// (empty text, 0 s) without a source.
    static RepeatedError repeatedError();
    /// The main loop's frame interval in seconds.
    static double animationInterval();

    /// Forgets that create() and init() ran and drops the hooks (tests only).
    static void resetForTests();
};

}  // namespace engine
