// The video view against the recording Java double in a real JVM: every command reaches its
// Java method with the right arguments, the screen rectangle follows the widget, and the
// Java side's events reach the right widget's listeners through the real natives.
#include <functional>
#include <memory>
#include <string>
#include <vector>

// javac's header for the host's helper: a native whose Java declaration differs stops this
// compiling.
#include "engine/core/MainLoop.h"
#include "engine/gl/GlSurface.h"
#include "engine/gl/Renderer.h"
#include "org_engine_lib_ZelVideoViewHelper.h"
#include "video/VideoTestSupport.h"
#include "video/VideoView.h"

namespace {

using V = std::vector<std::string>;
using zelframe::VideoView;
using zeltest::helperCalls;

class VideoViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        zeltest::startWithNatives(zeltest::doublesJar());
        zeltest::clearRecorder();
        zeltest::setAnswer("ZelVideoViewHelper.createVideoView", 7);
    }
    void TearDown() override {
        zeltest::drainPool();
        zeltest::clearRecorder();
    }

    // A widget under `index`, held by the test until the pool drains.
    static VideoView* widget(int index) {
        zeltest::setAnswer("ZelVideoViewHelper.createVideoView", index);
        return VideoView::create();
    }
};

// The widget makes its Java view, takes the index as its tag and registry key, and on
// destruction leaves the registry and removes exactly that view.
TEST_F(VideoViewTest, LifetimeOfTheJavaView) {
    auto* view = new VideoView();
    EXPECT_EQ(helperCalls(), V{"createVideoView()"});
    EXPECT_EQ(view->getIndex(), 7);
    EXPECT_EQ(view->getTag(), 7);
    EXPECT_EQ(VideoView::findByIndex(7), view);
    EXPECT_FALSE(view->isFullScreenEnabled());
    EXPECT_FALSE(view->isKeepAspectRatioEnabled());
    zeltest::clearRecorder();
    view->release();
    EXPECT_EQ(helperCalls(), V{"removeVideoView(7)"});
    EXPECT_EQ(VideoView::findByIndex(7), nullptr);
}

struct CommandCase {
    const char* what;
    std::function<void(VideoView*)> command;
    V calls;
};

// Each command goes out as one Java call with the widget's index, except seekTo, which
// sends the position alone; set-visible and set-opacity change the node too.
TEST_F(VideoViewTest, CommandsReachTheirJavaMethods) {
    const std::vector<CommandCase> cases = {
        {"play(url)", [](VideoView* v) { v->play("movie.mp4"); }, {"play(7,movie.mp4,)"}},
        {"play(url, extra)",
         [](VideoView* v) { v->play("movie.mp4", "hd"); },
         {"play(7,movie.mp4,hd)"}},
        {"play(url) in UTF-8",
         [](VideoView* v) { v->play("\xe5\xbd\xb1.mp4"); },
         {"play(7,\xe5\xbd\xb1.mp4,)"}},
        {"play(a, b, c)", [](VideoView* v) { v->play(3, -4, 5); }, {"play(7,3,-4,5)"}},
        {"seekTo", [](VideoView* v) { v->seekTo(5000); }, {"seekTo(5000)"}},
        {"pause", [](VideoView* v) { v->pause(); }, {"pause(7)"}},
        {"resume", [](VideoView* v) { v->resume(); }, {"resume(7)"}},
        {"stop", [](VideoView* v) { v->stop(); }, {"stop(7)"}},
        {"loadThumb", [](VideoView* v) { v->loadThumb("thumb.png"); }, {"loadThumb(7,thumb.png)"}},
        {"addVideoEventNtf",
         [](VideoView* v) { v->addVideoEventNtf("goal"); },
         {"addVideoEventNtf(7,goal)"}},
        {"addDanmaku",
         [](VideoView* v) { v->addDanmaku("nice", 30.5f, 0xff00); },
         {"addDanmaku(7,nice,30.5,65280)"}},
        {"setVisible", [](VideoView* v) { v->setVisible(false); }, {"setVisible(7,false)"}},
        {"setOpacity", [](VideoView* v) { v->setOpacity(128); }, {"setOpacity(7,128)"}},
        {"keep ratio, unchanged", [](VideoView* v) { v->setKeepAspectRatioEnabled(false); }, {}},
        {"keep ratio, changed twice",
         [](VideoView* v) {
             v->setKeepAspectRatioEnabled(true);
             v->setKeepAspectRatioEnabled(true);
             v->setKeepAspectRatioEnabled(false);
         },
         {"setVideoKeepRatioEnabled(7,true)", "setVideoKeepRatioEnabled(7,false)"}},
        {"full screen, unchanged", [](VideoView* v) { v->setFullScreenEnabled(false); }, {}},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.what);
        VideoView* view = widget(7);
        zeltest::clearRecorder();
        c.command(view);
        EXPECT_EQ(helperCalls(), c.calls);
        zeltest::drainPool();
    }
    VideoView* view = widget(7);
    view->setVisible(false);
    view->setOpacity(40);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(view->getOpacity(), 40);
}

// Pausing the widget pauses the video only: the node's own callbacks keep running.
TEST_F(VideoViewTest, PauseLeavesTheNodeCallbacksRunning) {
    VideoView* view = widget(7);
    view->onEnter();
    int ticks = 0;
    view->schedule([&ticks](float) { ++ticks; });
    view->pause();
    engine::MainLoop::getInstance().getScheduler().update(0.1f);
    EXPECT_EQ(ticks, 1);
    view->onExit();
    view->cleanup();
}

// Queries return Java's answers, and their defaults when Java answers nothing usable.
TEST_F(VideoViewTest, QueriesReturnJavaAnswers) {
    VideoView* view = widget(7);
    EXPECT_EQ(view->getDuration(), 0);
    EXPECT_EQ(view->getCurrentPosition(), 0);
    EXPECT_FALSE(view->isPlaying());
    EXPECT_EQ(view->getPlaySource(), "");
    zeltest::clearRecorder();
    zeltest::setAnswer("ZelVideoViewHelper.getDuration", 90000);
    zeltest::setAnswer("ZelVideoViewHelper.getCurrentPosition", 1500);
    zeltest::setAnswerBool("ZelVideoViewHelper.isPlaying", true);
    zeltest::setAnswer("ZelVideoViewHelper.getPlaySource", "http://host/\xe5\xbd\xb1.mp4");
    EXPECT_EQ(view->getDuration(), 90000);
    EXPECT_EQ(view->getCurrentPosition(), 1500);
    EXPECT_TRUE(view->isPlaying());
    EXPECT_EQ(view->getPlaySource(), "http://host/\xe5\xbd\xb1.mp4");
    EXPECT_EQ(helperCalls(),
              (V{"getDuration(7)", "getCurrentPosition(7)", "isPlaying(7)", "getPlaySource(7)"}));
    zeltest::setAnswerNull("ZelVideoViewHelper.getPlaySource");
    EXPECT_EQ(view->getPlaySource(), "");
}

// Two widgets get their own events by index; an index nobody holds, or a destroyed
// widget's, reaches nothing; a chat event for a widget without a chat listener does nothing.
TEST_F(VideoViewTest, EventsReachTheirOwnWidget) {
    VideoView* first = widget(1);
    VideoView* second = widget(2);
    V seen;
    auto videoListener = [&seen](VideoView* sender, VideoView::EventType event, int argument) {
        seen.push_back("video " + std::to_string(sender->getIndex()) + " " +
                       std::to_string(static_cast<int>(event)) + " " + std::to_string(argument));
    };
    first->addVideoEventListener(videoListener);
    second->addVideoEventListener(videoListener);
    second->addChatEventListener(
        [&seen](VideoView* sender, const std::string& a, const std::string& b) {
            seen.push_back("chat " + std::to_string(sender->getIndex()) + " " + a + "|" + b);
        });
    zeltest::javaVideoEvent(2, 0, 0);
    zeltest::javaVideoEvent(1, 3, 10000);
    zeltest::javaVideoEvent(9, 1, 1);
    zeltest::javaChatEvent(1, "nobody", "listens");
    zeltest::javaChatEvent(2, "\xe5\xbc\xa0\xe4\xb8\x89", "\xf0\x9f\x98\x80 hi");
    zeltest::javaChatEvent(2, nullptr, nullptr);
    zeltest::javaChatEvent(9, "a", "b");
    EXPECT_EQ(seen, (V{"video 2 0 0", "video 1 3 10000",
                       "chat 2 \xe5\xbc\xa0\xe4\xb8\x89|\xf0\x9f\x98\x80 hi", "chat 2 |"}));

    seen.clear();
    second->retain();
    zeltest::drainPool();  // the first widget goes
    zeltest::javaVideoEvent(1, 0, 0);
    zeltest::javaVideoEvent(2, 1, 5);
    EXPECT_EQ(seen, V{"video 2 1 5"});
    second->release();
}

// A listener may release its widget: the widget outlives the callback that reached it.
TEST_F(VideoViewTest, ListenerMayReleaseItsWidget) {
    auto* view = new VideoView();
    int calls = 0;
    view->addVideoEventListener([&calls](VideoView* sender, VideoView::EventType, int) {
        ++calls;
        sender->release();
    });
    zeltest::javaVideoEvent(7, 2, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(VideoView::findByIndex(7), nullptr);
    EXPECT_EQ(helperCalls("removeVideoView"), V{"removeVideoView(7)"});
}

// A replaced listener is dropped (and with it whatever it held); the new one gets the events.
TEST_F(VideoViewTest, NewListenerReplacesTheOld) {
    VideoView* view = widget(7);
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    view->addVideoEventListener([held](VideoView*, VideoView::EventType, int) { ++*held; });
    held.reset();
    int second = 0;
    view->addVideoEventListener([&second](VideoView*, VideoView::EventType, int) { ++second; });
    EXPECT_TRUE(watch.expired());
    view->onVideoEvent(VideoView::EventType::PLAYING, 0);
    EXPECT_EQ(second, 1);
}

// A clone copies flags and listeners but has a Java view of its own: its flags go to that
// view, events for its index reach it, and destroying either widget leaves the other's
// view and registry entry alone.
TEST_F(VideoViewTest, CloneKeepsItsOwnJavaView) {
    VideoView* source = widget(1);
    source->setKeepAspectRatioEnabled(true);
    V seen;
    source->addVideoEventListener([&seen](VideoView* sender, VideoView::EventType event, int) {
        seen.push_back(std::to_string(sender->getIndex()) + ":" +
                       std::to_string(static_cast<int>(event)));
    });
    zeltest::clearRecorder();
    zeltest::setAnswer("ZelVideoViewHelper.createVideoView", 2);
    auto* copy = dynamic_cast<VideoView*>(source->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getIndex(), 2);
    EXPECT_EQ(copy->getTag(), 2);
    EXPECT_TRUE(copy->isKeepAspectRatioEnabled());
    EXPECT_EQ(helperCalls("setVideoKeepRatioEnabled"), V{"setVideoKeepRatioEnabled(2,true)"});
    EXPECT_TRUE(helperCalls("removeVideoView").empty());
    zeltest::javaVideoEvent(2, 1, 0);
    zeltest::javaVideoEvent(1, 0, 0);
    EXPECT_EQ(seen, (V{"2:1", "1:0"}));

    copy->retain();
    zeltest::clearRecorder();
    zeltest::drainPool();
    EXPECT_EQ(helperCalls("removeVideoView"), V{"removeVideoView(1)"});
    EXPECT_EQ(VideoView::findByIndex(2), copy);
    copy->release();
    EXPECT_EQ(VideoView::findByIndex(2), nullptr);
}

// With a GL view of 640x480 pixels showing 320x240 design units (scale 2).
class VideoViewOnScreen : public VideoViewTest {
protected:
    void SetUp() override {
        VideoViewTest::SetUp();
        surface.reset(engine::GlSurface::create("test", 0, 0, 640, 480));
        if (!surface) {
            GTEST_SKIP() << "EGL could not be initialised: no headless GL context here";
        }
        surface->setDesignResolutionSize(320, 240);
        engine::MainLoop& loop = engine::MainLoop::getInstance();
        loop.setGlSurface(surface.get());
        loop.setWinSize({320, 240});
        loop.setFrameSize({640, 480});
    }
    void TearDown() override {
        engine::MainLoop::getInstance().setGlSurface(nullptr);
        VideoViewTest::TearDown();
        surface.reset();
    }

    // One frame's visit of the tree under `root`.
    void visit(engine::Node* root) { root->visit(renderer, engine::Mat4::identity(), 0); }

    std::unique_ptr<engine::GlSurface> surface;
    engine::Renderer renderer;
};

struct RectCase {
    const char* what;
    engine::Vec2 parentPosition;
    float parentScale;
    engine::Vec2 position;
    float scale;
    engine::Size content;
    const char* rect;
};

// The rectangle in device pixels from the frame's top-left, each value cut toward zero,
// for scaled and offset widgets inside a moved and scaled parent.
TEST_F(VideoViewOnScreen, RectangleFollowsTheTransform) {
    const std::vector<RectCase> cases = {
        {"plain", {0, 0}, 1, {0, 0}, 1, {320, 240}, "setVideoRect(7,0,0,640,480)"},
        {"scaled, offset, fractional",
         {10, 20},
         1,
         {40, 30},
         1.5f,
         {100.3f, 50.2f},
         "setVideoRect(7,100,229,300,150)"},
        {"left of the frame, cut toward zero",
         {0, 0},
         1,
         {-10.25f, 0},
         1,
         {20, 10},
         "setVideoRect(7,-20,460,40,20)"},
        {"scaled parent",
         {20, 10},
         0.5f,
         {40, 20},
         1,
         {100, 100},
         "setVideoRect(7,80,340,100,100)"},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.what);
        engine::Node* root = engine::Node::create();
        root->setPosition(c.parentPosition);
        root->setScale(c.parentScale);
        VideoView* view = widget(7);
        view->setPosition(c.position);
        view->setScale(c.scale);
        view->setContentSize(c.content);
        root->addChild(view);
        zeltest::clearRecorder();
        visit(root);
        EXPECT_EQ(helperCalls("setVideoRect"), V{c.rect});
        zeltest::drainPool();
    }
}

// One rectangle per change, on the next frame: an unchanged frame sends none; a move, a
// scale, or a move of the parent sends exactly one.
TEST_F(VideoViewOnScreen, OneRectanglePerChange) {
    engine::Node* root = engine::Node::create();
    VideoView* view = widget(7);
    view->setContentSize({100, 50});
    root->addChild(view);
    visit(root);
    zeltest::clearRecorder();
    visit(root);
    EXPECT_TRUE(helperCalls("setVideoRect").empty());

    view->setPosition(10, 0);
    view->setPosition(20, 0);
    EXPECT_TRUE(helperCalls("setVideoRect").empty());
    visit(root);
    visit(root);
    EXPECT_EQ(helperCalls("setVideoRect"), V{"setVideoRect(7,40,380,200,100)"});

    zeltest::clearRecorder();
    view->setScale(2);
    visit(root);
    EXPECT_EQ(helperCalls("setVideoRect"), V{"setVideoRect(7,40,280,400,200)"});

    zeltest::clearRecorder();
    root->setPosition(0, 10);
    visit(root);
    visit(root);
    EXPECT_EQ(helperCalls("setVideoRect"), V{"setVideoRect(7,40,260,400,200)"});
}

// Full screen goes out only on a change, with the GL view's frame size.
TEST_F(VideoViewOnScreen, FullScreenSendsTheFrameSize) {
    VideoView* view = widget(7);
    zeltest::clearRecorder();
    view->setFullScreenEnabled(false);
    view->setFullScreenEnabled(true);
    view->setFullScreenEnabled(true);
    view->setFullScreenEnabled(false);
    EXPECT_EQ(helperCalls(),
              (V{"setFullScreenEnabled(7,true,640,480)", "setFullScreenEnabled(7,false,640,480)"}));
    EXPECT_FALSE(view->isFullScreenEnabled());
}

}  // namespace
