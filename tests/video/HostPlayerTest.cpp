// The desktop host's simulated player behind real widgets: its clock, the event for every
// change of state, the comments it keeps and echoes, all delivered once a frame.
#include <string>
#include <vector>

#include "engine/jni/Jni.h"
#include "support/TempDir.h"
#include "video/VideoTestSupport.h"
#include "video/VideoView.h"

namespace {

using V = std::vector<std::string>;
using zelframe::VideoView;

constexpr const char* kHelper = "org/engine/lib/ZelVideoViewHelper";

class HostPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        zeltest::startWithNatives(zeltest::hostJar());
        movie = root.write("movie.mp4", std::string("not really a video, but a file"));
        setRoot(root.str());
        view = new VideoView();
        view->addVideoEventListener([this](VideoView* sender, VideoView::EventType event, int at) {
            seen.push_back(std::to_string(sender->getIndex() - view->getIndex()) + " " +
                           std::to_string(static_cast<int>(event)) + "@" + std::to_string(at));
        });
        view->addChatEventListener(
            [this](VideoView*, const std::string& first, const std::string& second) {
                seen.push_back(first + ":" + second);
            });
    }
    void TearDown() override {
        view->release();
        setRoot("");
    }

    // The folder the host's player looks relative names up in.
    static void setRoot(const std::string& dir) {
        JNIEnv* env = zeltest::env();
        jstring text = engine::Jni::newStringUTF(env, dir.c_str());
        EXPECT_TRUE(zeltest::callStatic(kHelper, "setResourceRoot", "(Ljava/lang/String;)V", text));
        env->DeleteLocalRef(text);
    }

    // What the GL thread does after each frame.
    static void frame(double seconds) {
        EXPECT_TRUE(zeltest::callStatic(kHelper, "advance", "(D)V", seconds));
    }

    // The events since the last call.
    V events() {
        V out;
        out.swap(seen);
        return out;
    }

    // The host's record of the view under `index`.
    static std::string record(int index) {
        engine::JniMethodInfo info;
        if (!engine::Jni::getStaticMethodInfo(info, kHelper, "describe", "(I)Ljava/lang/String;")) {
            return "no describe";
        }
        auto text = static_cast<jstring>(
            info.env->CallStaticObjectMethod(info.classID, info.methodID, index));
        std::string result = engine::Jni::clearException(info.env, "describe")
                                 ? "describe threw"
                                 : engine::Jni::jstringToString(info.env, text);
        info.env->DeleteLocalRef(text);
        engine::Jni::release(info);
        return result;
    }

    zeltest::TempDir root;
    std::string movie;  // a file in the root
    VideoView* view = nullptr;
    V seen;
};

// Play, pause, resume, run to the end and stop, each reported once, with the position, on
// the frame after the command; commands that change nothing report nothing.
TEST_F(HostPlayer, ReportsEveryChangeOfState) {
    view->pause();
    view->stop();
    view->play("movie.mp4");
    EXPECT_TRUE(events().empty());  // not inside the command
    frame(0.0);
    EXPECT_EQ(events(), V{"0 0@0"});
    EXPECT_TRUE(view->isPlaying());
    EXPECT_EQ(view->getPlaySource(), "movie.mp4");
    EXPECT_EQ(view->getDuration(), 10000);
    frame(0.5);
    EXPECT_EQ(view->getCurrentPosition(), 500);
    view->pause();
    view->pause();
    frame(1.0);
    EXPECT_EQ(events(), V{"0 1@500"});
    EXPECT_EQ(view->getCurrentPosition(), 500);
    view->resume();
    frame(20.0);
    EXPECT_EQ(events(), (V{"0 0@500", "0 3@10000"}));
    EXPECT_FALSE(view->isPlaying());
    view->stop();
    view->stop();
    frame(0.0);
    EXPECT_EQ(events(), V{"0 2@0"});
}

// A source the player cannot open reports the error state, not playing: a file that is
// missing, a folder or empty, by any way of naming it. Nothing plays afterwards, stop reports
// nothing, and the next playable source plays. Files that exist and stream urls play.
TEST_F(HostPlayer, ReportsTheErrorOfASourceThatDoesNotOpen) {
    root.write("empty.mp4", std::string());
    root.write("clips/intro.mp4", std::string("a clip"));
    const std::string broken[] = {
        "missing.mp4", root / "missing.mp4", "file://" + (root / "missing.mp4"),
        "clips",       "empty.mp4",          ""};
    for (const std::string& source : broken) {
        SCOPED_TRACE("source \"" + source + "\"");
        view->play(source);
        frame(1.0);
        EXPECT_EQ(events(), V{"0 4@0"});
        EXPECT_FALSE(view->isPlaying());
        EXPECT_EQ(view->getPlaySource(), source);
        EXPECT_EQ(view->getDuration(), 0);
        EXPECT_EQ(view->getCurrentPosition(), 0);
        view->pause();
        view->resume();
        view->stop();
        frame(1.0);
        EXPECT_TRUE(events().empty());
    }
    const std::string playable[] = {"clips/intro.mp4", movie, "file://" + movie,
                                    "https://video.example/live.m3u8"};
    for (const std::string& source : playable) {
        SCOPED_TRACE("source \"" + source + "\"");
        view->play(source, "extra");
        frame(0.0);
        EXPECT_EQ(events(), V{"0 0@0"});
        EXPECT_TRUE(view->isPlaying());
        EXPECT_EQ(view->getDuration(), 10000);
    }
}

// The integer form plays a clip from a start for a length; seekTo moves the view played last.
TEST_F(HostPlayer, ClipsAndSeeking) {
    view->play(4, 1000, 3000);
    frame(0.0);
    EXPECT_EQ(events(), V{"0 0@1000"});
    EXPECT_EQ(view->getPlaySource(), "clip:4");
    view->seekTo(2500);
    EXPECT_EQ(view->getCurrentPosition(), 2500);
    frame(1.0);
    EXPECT_EQ(events(), V{"0 3@3000"});
}

// The record follows the widget; comments are kept with their place and come back as chat
// lines, as notifications do; another widget's events stay its own.
TEST_F(HostPlayer, KeepsTheViewRecordAndComments) {
    auto* other = new VideoView();
    int otherEvents = 0;
    other->addVideoEventListener(
        [&otherEvents](VideoView*, VideoView::EventType, int) { ++otherEvents; });
    view->setVisible(false);
    view->setOpacity(128);
    view->play("movie.mp4");
    frame(1.0);
    view->addDanmaku("\xe5\xa5\xbd", 26.0f, -1);
    view->addVideoEventNtf("goal");
    frame(0.0);
    EXPECT_EQ(events(), (V{"0 0@0", "danmaku:\xe5\xa5\xbd", "ntf:goal"}));
    EXPECT_EQ(record(view->getIndex()),
              "rect=0,0,0,0 visible=false opacity=128 source=movie.mp4 "
              "position=1000 state=0 danmaku=[\xe5\xa5\xbd@1000]");
    EXPECT_EQ(otherEvents, 0);
    const int otherIndex = other->getIndex();
    other->release();
    EXPECT_EQ(record(otherIndex), "none");
}

}  // namespace
