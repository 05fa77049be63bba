// Tests of custom event dispatch.
#include "engine/core/CustomEvents.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::CustomEvents;

// Listeners of the event run in order with the user data; other names are not called.
TEST(CustomEvents, DispatchesByNameInOrder) {
    CustomEvents events;
    std::string log;
    int data = 7;
    events.addListener("A", [&](const std::string& name, void* user) {
        log += name + "1";
        EXPECT_EQ(user, &data);
    });
    events.addListener("B", [&](const std::string&, void*) { log += "B"; });
    events.addListener("A", [&](const std::string& name, void*) { log += name + "2"; });
    EXPECT_EQ(events.dispatch("A", &data), 2u);
    EXPECT_EQ(log, "A1A2");
    EXPECT_EQ(events.dispatch("none"), 0u);
}

// Removing during a dispatch stops later listeners; ones added during it wait for the next.
TEST(CustomEvents, ChangesDuringDispatch) {
    CustomEvents events;
    std::string log;
    CustomEvents::Id second = 0;
    events.addListener("E", [&](const std::string&, void*) {
        log += "1";
        events.removeListener(second);
        events.addListener("E", [&](const std::string&, void*) { log += "3"; });
    });
    second = events.addListener("E", [&](const std::string&, void*) { log += "2"; });
    events.dispatch("E");
    EXPECT_EQ(log, "1");
    EXPECT_EQ(events.listenerCount("E"), 2u);
    events.removeListenersFor("E");
    events.dispatch("E");
    EXPECT_EQ(log, "1");
}

}  // namespace
