#pragma once

#include <string>

namespace engine {

/// The languages the engine can report.
enum class LanguageType { English, Chinese, Other };

/// The platforms the engine can report.
enum class Platform { Android, Linux };

/// The application base class: the one object through which the engine hands control to
/// the app. Its constructor registers the instance as the process's application.
class Application {
public:
    /// The registered application, or null before one is made (or after it is destroyed).
    static Application* getInstance();

    Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    /// Unregisters the instance.
    virtual ~Application();

    /// Launching has finished: the app starts its work; false reports failure.
    virtual bool applicationDidFinishLaunching() = 0;
    /// The app went to the background.
    virtual void applicationDidEnterBackground() = 0;
    /// The app is about to come back to the foreground.
    virtual void applicationWillEnterForeground() = 0;
    /// The app is about to lose focus.
    virtual void applicationWillResignActive() {}
    /// The app got focus back.
    virtual void applicationDidBecomeActive() {}

    /// Sets the main loop's frame interval in seconds (apps do not override this).
    virtual void setAnimationInterval(double seconds);
    /// Sets the GL view's context attributes before the surface is made.
    virtual void initGLContextAttrs() {}

    /// The device language.
    virtual LanguageType getCurrentLanguage() { return LanguageType::English; }
    /// The device language as a two-letter code.
    virtual std::string getCurrentLanguageCode() { return "en"; }
    /// The platform; the desktop host stands in for the phone.
    virtual Platform getTargetPlatform() { return Platform::Android; }
    /// Opens a URL with the platform; the desktop has nothing to open it with.
    virtual bool openURL(const std::string& url);
    /// The screen size changed to `width` x `height` pixels.
    virtual void applicationScreenSizeChanged(int width, int height);
};

}  // namespace engine
