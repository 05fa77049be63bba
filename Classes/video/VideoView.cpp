// The video view widget: its Java view's lifetime, the forwarded commands, the screen
// rectangle and the registry the Java callbacks find their widget through.
#include "video/VideoView.h"

#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "engine/core/MainLoop.h"
#include "engine/gl/GlSurface.h"
#include "sdk/JavaCall.h"

namespace zelframe {
namespace {

// Ties a scene widget to a Java video view through an integer index. The constructor obtains the
// index from Java and enters the widget in a registry, findByIndex leads from an index back to the
// widget, and the destructor undoes both. Commands are mostly forwarded straight to Java, while
// the aspect-ratio and full-screen setters also remember their flag and skip repeated values.
// Events go the other way, through onVideoEvent and onChatEvent to one listener of each kind. When
// the widget's transform changes, draw computes its screen rectangle and sends it over, so the
// Java view follows the scene.
constexpr const char* kHelper = "org/engine/lib/ZelVideoViewHelper";

using sdk::JavaCall;

// Index -> widget, not owning. Main thread only, as the callbacks are.
std::map<int, VideoView*>& registry() {
    static std::map<int, VideoView*> views;
    return views;
}

void callWithIndex(const char* method, int index) {
    JavaCall(kHelper, method, "(I)V").callVoid({JavaCall::integer(index)});
}

void callWithText(const char* method, int index, const std::string& text) {
    JavaCall call(kHelper, method, "(ILjava/lang/String;)V");
    call.callVoid({JavaCall::integer(index), call.text(text)});
}

void callWithFlag(const char* method, int index, bool flag) {
    JavaCall(kHelper, method, "(IZ)V")
        .callVoid({JavaCall::integer(index), JavaCall::boolean(flag)});
}

// Toward zero, as a cast does, but defined for values no int holds.
int truncated(float value) {
    // NaN compares false with everything, so it would slip past both range tests and reach the
    // cast, which is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    // INT_MAX, 2147483647, has no exact float and becomes 2147483648. The test below must
    // therefore be >=, because that value itself no longer fits an int; the next smaller float,
    // 2147483520, does.
    constexpr float kMax = static_cast<float>(std::numeric_limits<int>::max());
    constexpr float kMin = static_cast<float>(std::numeric_limits<int>::min());
    if (value >= kMax) {
        return std::numeric_limits<int>::max();
    }
    if (value <= kMin) {
        return std::numeric_limits<int>::min();
    }
    // In range by now; the fraction is dropped, so 3.7 gives 3 and -3.7 gives -3.
    return static_cast<int>(value);
}

}  // namespace

VideoView* VideoView::create() {
    auto* view = new VideoView();
    // By this point the constructor has already created the Java view and the registry entry;
    // deleting the widget takes both back.
    if (!view->init()) {
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

VideoView* VideoView::findByIndex(int index) {
    // find() and not operator[], which would insert a null entry for an unknown index. Callers
    // must expect null, for instance for an event that arrives after its widget was destroyed.
    const auto found = registry().find(index);
    return found != registry().end() ? found->second : nullptr;
}

VideoView::VideoView() {
    // -1 is the fallback when the call yields no index. The widget is still registered and usable
    // as an object, and its commands then carry -1.
    index = JavaCall(kHelper, "createVideoView", "()I").callInt(-1);
    setTag(index);
    // A later widget under the same index (two failed creations) takes the entry over.
    registry()[index] = this;
}

VideoView::~VideoView() {
    const auto found = registry().find(index);
    // The entry may belong to another widget. If A and B both got -1, B took the entry over, and
    // destroying A must leave B findable.
    if (found != registry().end() && found->second == this) {
        registry().erase(found);
    }
    // Comes after the erase, so a lookup during the removal does not hand out a widget that is
    // being destroyed.
    callWithIndex("removeVideoView", index);
}

std::string VideoView::getPlaySource() {
    // A null result becomes an empty string, so callers cannot tell it from an empty source.
    return JavaCall(kHelper, "getPlaySource", "(I)Ljava/lang/String;")
        .callString({JavaCall::integer(index)})
        .value_or(std::string());
}

void VideoView::play(int a, int b, int c) {
    // Java has two methods named play; the signature string, not the C++ overload, selects this
    // one with four ints.
    JavaCall(kHelper, "play", "(IIII)V")
        .callVoid({JavaCall::integer(index), JavaCall::integer(a), JavaCall::integer(b),
                   JavaCall::integer(c)});
}

void VideoView::play(const std::string& url) {
    // Passes an empty second text, so both text overloads use the same Java method.
    play(url, std::string());
}

void VideoView::play(const std::string& url, const std::string& extra) {
    JavaCall call(kHelper, "play", "(ILjava/lang/String;Ljava/lang/String;)V");
    call.callVoid({JavaCall::integer(index), call.text(url), call.text(extra)});
}

void VideoView::loadThumb(const std::string& text) {
    callWithText("loadThumb", index, text);
}

void VideoView::stop() {
    callWithIndex("stop", index);
}

void VideoView::addDanmaku(const std::string& text, float number, int code) {
    JavaCall call(kHelper, "addDanmaku", "(ILjava/lang/String;FI)V");
    call.callVoid({JavaCall::integer(index), call.text(text), JavaCall::real(number),
                   JavaCall::integer(code)});
}

void VideoView::seekTo(int playbackPosition) {
    callWithIndex("seekTo", playbackPosition);  // the Java side takes no index here
}

bool VideoView::isPlaying() {
    return JavaCall(kHelper, "isPlaying", "(I)Z").callBoolean(false, {JavaCall::integer(index)});
}

int VideoView::getDuration() {
    // 0 is also the fallback when the call gives no result, so it does not prove a zero length.
    return JavaCall(kHelper, "getDuration", "(I)I").callInt(0, {JavaCall::integer(index)});
}

int VideoView::getCurrentPosition() {
    return JavaCall(kHelper, "getCurrentPosition", "(I)I").callInt(0, {JavaCall::integer(index)});
}

void VideoView::setKeepAspectRatioEnabled(bool enabled) {
    // A repeated value never reaches Java. The stored flag must therefore mirror what the Java
    // view was last told, and should change only here.
    if (enabled == keepAspectRatioEnabled) {
        return;
    }
    keepAspectRatioEnabled = enabled;
    callWithFlag("setVideoKeepRatioEnabled", index, enabled);
}

void VideoView::setFullScreenEnabled(bool enabled) {
    if (enabled == fullScreenEnabled) {
        return;
    }
    fullScreenEnabled = enabled;
    // Stays default-constructed when there is no surface; the flag is sent to Java all the same.
    engine::Size frame;
    if (engine::GlSurface* view = engine::MainLoop::getInstance().getGlSurface()) {
        frame = view->getFrameSize();
    }
    JavaCall(kHelper, "setFullScreenEnabled", "(IZII)V")
        .callVoid({JavaCall::integer(index), JavaCall::boolean(enabled),
                   JavaCall::integer(truncated(frame.width)),
                   JavaCall::integer(truncated(frame.height))});
}

void VideoView::addVideoEventNtf(const std::string& text) {
    callWithText("addVideoEventNtf", index, text);
}

void VideoView::addVideoEventListener(VideoEventListener listener) {
    // There is one slot: a second listener replaces the first, and an empty function switches the
    // events off.
    videoEventListener = std::move(listener);
}

void VideoView::addChatEventListener(ChatEventListener listener) {
    chatEventListener = std::move(listener);
}

void VideoView::onVideoEvent(EventType event, int argument) {
    if (videoEventListener) {
        // A copy: the listener may replace itself while it runs.
        VideoEventListener listener = videoEventListener;
        listener(this, event, argument);
    }
}

void VideoView::onChatEvent(const std::string& first, const std::string& second) {
    if (chatEventListener) {
        // Copied for the same reason as in onVideoEvent: assigning a new listener from inside the
        // running one would destroy the callable being executed.
        ChatEventListener listener = chatEventListener;
        listener(this, first, second);
    }
}

void VideoView::setVisible(bool shown) {
    // The widget's own state is set first, then the Java view is told separately, since it is a
    // view of its own.
    Widget::setVisible(shown);
    callWithFlag("setVisible", index, shown);
}

void VideoView::setOpacity(uint8_t alpha) {
    Widget::setOpacity(alpha);
    // Filled by hand because the signature asks for a Java char (C). That is 16 bits unsigned, so
    // the whole alpha range of 0 to 255 fits: 200 travels as character code 200.
    jvalue value{};
    value.c = static_cast<jchar>(alpha);
    JavaCall(kHelper, "setOpacity", "(IC)V").callVoid({JavaCall::integer(index), value});
}

void VideoView::draw(engine::Renderer& renderer, const engine::Mat4& transform, uint32_t flags) {
    Widget::draw(renderer, transform, flags);
    // A widget that does not move costs no Java call per frame. The rectangle is thus refreshed
    // only by a draw that carries this flag.
    if ((flags & kFlagsTransformDirty) != 0) {
        sendVideoRect();
    }
}

// Device pixels from the frame's top-left corner.
void VideoView::sendVideoRect() {
    engine::MainLoop& loop = engine::MainLoop::getInstance();
    engine::GlSurface* view = loop.getGlSurface();
    if (view == nullptr) {
        return;  // nothing on screen to place the video over
    }
    const engine::Size frame = view->getFrameSize();
    const engine::Size win = loop.getWinSize();
    const float sx = view->getScaleX();
    const float sy = view->getScaleY();
    const engine::Vec2 lb = getWorldBottomLeft();
    const engine::Vec2 rt = getWorldTopRight();
    // Maps centre to centre: the distance from the middle of the window is scaled, then added to
    // the middle of the frame, which accounts for borders when the two shapes differ. With a
    // window width of 800, a frame width of 1600, scale 2 and lb.x 100, x is (100 - 400) * 2 + 800
    // = 200.
    const float x = (lb.x - win.width / 2) * sx + frame.width / 2;
    // The scene's y grows upward and the result counts downward, so the top edge is used and its
    // offset subtracted. With a window height of 600, a frame height of 1400, scale 2 and rt.y
    // 500, y is 700 - (500 - 300) * 2 = 300.
    const float y = frame.height / 2 - (rt.y - win.height / 2) * sy;
    // A length needs the scale but no centre offset: from 100 to 300 at scale 2 gives 400.
    const float width = (rt.x - lb.x) * sx;
    const float height = (rt.y - lb.y) * sy;
    JavaCall(kHelper, "setVideoRect", "(IIIII)V")
        .callVoid({JavaCall::integer(index), JavaCall::integer(truncated(x)),
                   JavaCall::integer(truncated(y)), JavaCall::integer(truncated(width)),
                   JavaCall::integer(truncated(height))});
}

void VideoView::pause() {
    callWithIndex("pause", index);
}

void VideoView::resume() {
    callWithIndex("resume", index);
}

engine::Widget* VideoView::createCloneInstance() {
    // The clone gets a Java view and an index of its own; settings follow in
    // copySpecialProperties.
    return VideoView::create();
}

void VideoView::copySpecialProperties(engine::Widget* model) {
    // Null for a model that is null or another kind of widget; nothing is copied then.
    auto* source = dynamic_cast<VideoView*>(model);
    if (source == nullptr) {
        return;
    }
    setTag(index);  // the widget clone copied the source's tag, which is its index
    // Goes through the setters, not the fields, so that the clone's own Java view learns of values
    // that differ from its current ones.
    setFullScreenEnabled(source->fullScreenEnabled);
    setKeepAspectRatioEnabled(source->keepAspectRatioEnabled);
    // Both widgets now hold copies of the same callables; the first argument a listener receives
    // tells which widget raised the event.
    videoEventListener = source->videoEventListener;
    chatEventListener = source->chatEventListener;
}

}  // namespace zelframe
