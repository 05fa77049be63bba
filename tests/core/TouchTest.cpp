// The touch listeners: delivery on the main thread's queue, in order, and removal mid-delivery.
#include "engine/core/Touch.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/MainLoop.h"

namespace {

using engine::TouchDispatcher;
using engine::TouchEvent;

// Posted touches wait for the main thread's queue and arrive in posting order, also from
// another thread; listeners run in the order they were added.
TEST(Touch, PostedTouchesArriveInOrderOnTheQueue) {
    TouchDispatcher& touches = TouchDispatcher::getInstance();
    std::vector<std::string> got;
    const auto first = touches.addListener(
        [&](const TouchEvent& t) { got.push_back("a" + std::to_string(t.id)); });
    const auto second = touches.addListener(
        [&](const TouchEvent& t) { got.push_back("b" + std::to_string(t.id)); });
    touches.post(TouchEvent{TouchEvent::Phase::Began, 1, 0.0f, 0.0f});
    std::thread([&] { touches.post(TouchEvent{TouchEvent::Phase::Ended, 2, 0.0f, 0.0f}); }).join();
    EXPECT_TRUE(got.empty());
    engine::MainLoop::getInstance().getScheduler().runFunctionsInMainThread();
    EXPECT_EQ(got, (std::vector<std::string>{"a1", "b1", "a2", "b2"}));
    touches.removeListener(first);
    touches.removeListener(second);
}

// A listener that removes a later one during a delivery keeps it from being called, and may
// remove itself; unknown ids are ignored.
TEST(Touch, ListenersRemovedDuringDeliveryAreSkipped) {
    TouchDispatcher& touches = TouchDispatcher::getInstance();
    std::vector<std::string> got;
    TouchDispatcher::Id later = 0;
    TouchDispatcher::Id self = 0;
    self = touches.addListener([&](const TouchEvent&) {
        got.push_back("remover");
        touches.removeListener(later);
        touches.removeListener(self);
    });
    later = touches.addListener([&](const TouchEvent&) { got.push_back("later"); });
    touches.removeListener(12345);
    EXPECT_EQ(touches.deliver(TouchEvent{}), 1u);
    EXPECT_EQ(touches.deliver(TouchEvent{}), 0u);
    EXPECT_EQ(got, (std::vector<std::string>{"remover"}));
}

// The phone's action codes map to the four phases and their script names; others do not.
TEST(Touch, ActionCodesAndPhaseNames) {
    struct Case {
        int action;
        bool known;
        const char* name;
    };
    const Case cases[] = {{0, true, "began"},     {1, true, "ended"}, {2, true, "moved"},
                          {3, true, "cancelled"}, {4, false, ""},     {-1, false, ""},
                          {5, false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        TouchEvent::Phase phase = TouchEvent::Phase::Began;
        ASSERT_EQ(TouchDispatcher::phaseOfAction(c.action, &phase), c.known);
        if (c.known) {
            EXPECT_STREQ(TouchDispatcher::phaseName(phase), c.name);
        }
    }
}

}  // namespace
