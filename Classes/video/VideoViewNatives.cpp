// The Java video helper's callbacks into the widgets it serves.
#include "video/VideoViewNatives.h"

#include <string>

#include "engine/jni/Jni.h"
#include "video/VideoView.h"

namespace {

// Runs `deliver` on the widget under `index`, kept alive in case a listener releases it.
template <typename Deliver>
void deliverTo(int index, Deliver&& deliver) {
    zelframe::VideoView* view = zelframe::VideoView::findByIndex(index);
    if (view == nullptr) {
        return;
    }
    view->retain();
    deliver(view);
    view->release();
}

}  // namespace

extern "C" {

void JNICALL Java_org_engine_lib_ZelVideoViewHelper_nativeExecuteVideoCallback(
    JNIEnv* /*env*/, jclass /*clazz*/, jint index, jint event, jint argument) {
    try {
        deliverTo(index, [&](zelframe::VideoView* view) {
            view->onVideoEvent(static_cast<zelframe::VideoView::EventType>(event), argument);
        });
    } catch (...) {
        // No C++ exception may reach the VM; the event is lost.
    }
}

void JNICALL Java_org_engine_lib_ZelVideoViewHelper_nativeExecuteChatCallback(
    JNIEnv* env, jclass /*clazz*/, jint index, jstring first, jstring second) {
    try {
        // Copied out first: no Java characters stay pinned, whatever happens next.
        const std::string firstText = engine::Jni::jstringToString(env, first);
        const std::string secondText = engine::Jni::jstringToString(env, second);
        deliverTo(index,
                  [&](zelframe::VideoView* view) { view->onChatEvent(firstText, secondText); });
    } catch (...) {
        // As above.
    }
}

}  // extern "C"
