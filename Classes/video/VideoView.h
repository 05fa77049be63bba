#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/scene/Widget.h"

namespace zelframe {

/// A UI widget showing a video player of the Java side (ZelVideoViewHelper) over the GL
/// surface: one Java view per widget, kept over the widget's screen rectangle, with every
/// command forwarded as a static Java call keyed by the widget's index. Main thread only.
/// Java calls that cannot be looked up are skipped; queries then answer 0, false or "".
class VideoView : public engine::Widget {
public:
    /// Video event codes of the Java side; any other code passes through unchanged.
    enum class EventType : int {
        PLAYING = 0,
        PAUSED = 1,
        STOPPED = 2,
        COMPLETED = 3,
        /// The player cannot play the source (a file that is missing, unreadable or empty).
        ERROR = 4,
    };
    /// Called with the widget, the event code and the Java side's argument.
    using VideoEventListener =
        std::function<void(VideoView* sender, EventType event, int argument)>;
    /// Called with the widget and the two texts of a chat event.
    using ChatEventListener =
        std::function<void(VideoView* sender, const std::string& first, const std::string& second)>;

    /// A new autoreleased widget with its own Java view (index -1 without the Java side).
    static VideoView* create();
    /// The widget registered under `index`, or null (never created, or destroyed).
    static VideoView* findByIndex(int index);

    VideoView();
    /// Leaves the registry, removes the Java view and drops the listeners.
    ~VideoView() override;

    /// The number the Java side gave this widget's view (also its tag); -1 without one.
    int getIndex() const { return index; }

    /// The source the Java view plays, copied; "" when the call failed.
    virtual std::string getPlaySource();
    /// Plays three Java-defined integers (a clip and its parameters).
    virtual void play(int a, int b, int c);
    /// Plays `url` with an empty extra text.
    virtual void play(const std::string& url);
    /// Plays `url` with `extra`, passed through to Java.
    virtual void play(const std::string& url, const std::string& extra);
    /// Hands a thumbnail text to the Java view.
    virtual void loadThumb(const std::string& text);
    /// Stops the video.
    virtual void stop();
    /// Adds a scrolling comment; `number` and `code` are the Java side's (size and colour).
    virtual void addDanmaku(const std::string& text, float number, int code);
    /// Seeks; Java receives the position only, no index.
    virtual void seekTo(int playbackPosition);
    /// False when the call failed.
    virtual bool isPlaying();
    /// 0 when the call failed.
    virtual int getDuration();
    /// 0 when the call failed.
    virtual int getCurrentPosition();
    /// Sends the flag to Java only when it changes.
    virtual void setKeepAspectRatioEnabled(bool enabled);
    /// The flag as last sent.
    virtual bool isKeepAspectRatioEnabled() const { return keepAspectRatioEnabled; }
    /// Sends the flag with the GL view's frame size (whole pixels) only when it changes.
    virtual void setFullScreenEnabled(bool enabled);
    /// The flag as last sent.
    virtual bool isFullScreenEnabled() const { return fullScreenEnabled; }
    /// Hands a notification text to the Java view.
    virtual void addVideoEventNtf(const std::string& text);
    /// Replaces the video event listener (an empty one removes it).
    virtual void addVideoEventListener(VideoEventListener listener);
    /// Replaces the chat event listener (an empty one removes it).
    virtual void addChatEventListener(ChatEventListener listener);
    /// Calls the video event listener, if one is set.
    virtual void onVideoEvent(EventType event, int argument);
    /// Calls the chat event listener, if one is set.
    virtual void onChatEvent(const std::string& first, const std::string& second);

    /// The node's own visibility first, then the Java view's.
    void setVisible(bool shown) override;
    /// The node's own opacity first, then the Java view's.
    void setOpacity(uint8_t alpha) override;
    /// After the base drawing, sends the screen rectangle when the transform changed.
    void draw(engine::Renderer& renderer, const engine::Mat4& transform, uint32_t flags) override;
    /// Pauses the video only; the node's callbacks and actions go on.
    void pause() override;
    /// Resumes the video only.
    void resume() override;

protected:
    engine::Widget* createCloneInstance() override;
    /// Copies the flags (sent to the clone's own Java view) and the listeners; the clone
    /// keeps its own index, so each widget still removes only its own view.
    void copySpecialProperties(engine::Widget* model) override;

private:
    void sendVideoRect();

    int index = -1;
    bool fullScreenEnabled = false;
    bool keepAspectRatioEnabled = false;
    VideoEventListener videoEventListener;
    ChatEventListener chatEventListener;
};

}  // namespace zelframe
