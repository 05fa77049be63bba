// The video view when the Java helper has none of its methods: the index is -1, commands
// do nothing, queries answer their defaults, and nothing is left pending in the VM.
#include <string>

#include "video/VideoTestSupport.h"
#include "video/VideoView.h"

namespace {

using zelframe::VideoView;

// Every operation of a widget whose Java view could not be made, then its destruction.
TEST(VideoViewBare, MissingMethodsGiveTheDefaults) {
    zeltest::startWithNatives(zeltest::bareDoublesJar());
    zeltest::clearRecorder();
    auto* view = new VideoView();
    EXPECT_EQ(view->getIndex(), -1);
    EXPECT_EQ(view->getTag(), -1);
    EXPECT_EQ(VideoView::findByIndex(-1), view);
    view->play("movie.mp4");
    view->play("movie.mp4", "hd");
    view->play(1, 2, 3);
    view->pause();
    view->resume();
    view->stop();
    view->seekTo(5000);
    view->loadThumb("t");
    view->addVideoEventNtf("n");
    view->addDanmaku("d", 26.0f, -1);
    view->setVisible(false);
    view->setOpacity(3);
    view->setFullScreenEnabled(true);
    view->setKeepAspectRatioEnabled(true);
    EXPECT_TRUE(view->isFullScreenEnabled());
    EXPECT_TRUE(view->isKeepAspectRatioEnabled());
    EXPECT_EQ(view->getDuration(), 0);
    EXPECT_EQ(view->getCurrentPosition(), 0);
    EXPECT_FALSE(view->isPlaying());
    EXPECT_EQ(view->getPlaySource(), "");
    EXPECT_FALSE(zeltest::env()->ExceptionCheck());

    int events = 0;
    view->addVideoEventListener([&events](VideoView*, VideoView::EventType, int) { ++events; });
    zeltest::javaVideoEvent(-1, 0, 0);
    EXPECT_EQ(events, 1);
    view->release();
    EXPECT_EQ(VideoView::findByIndex(-1), nullptr);
    zeltest::javaVideoEvent(-1, 0, 0);
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(zeltest::helperCalls().empty());
}

}  // namespace
