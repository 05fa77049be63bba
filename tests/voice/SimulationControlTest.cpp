// Tests of events injected into a simulated voice engine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "voice/IRtcEngine.h"
#include "voice/RecordingHandler.h"
#include "voice/Simulation.h"

namespace {

using namespace std::chrono_literals;
using voice::Simulation;
using voice::SimulationControl;
using voice::Status;
using zeltest::EnginePtr;
using zeltest::RecordingHandler;

// Injected peer and network events reach the handler in the order injected, all on one
// thread that is not the injecting one; injections the state cannot take are refused.
TEST(SimulationControl, InjectedEventsArriveInOrder) {
    // Declared before the engine so that it outlives it: locals are destroyed in reverse order,
    // and the engine calls into the handler until it is released.
    RecordingHandler handler;
    EnginePtr engine = zeltest::initialisedEngine(&handler);
    ASSERT_TRUE(engine);
    SimulationControl control = Simulation::controlFor(engine.get());
    EXPECT_FALSE(control.addRemoteUser(42));  // no channel yet
    EXPECT_FALSE(control.loseConnection());

    ASSERT_EQ(engine->joinChannel(nullptr, "room", nullptr, 7), Status::Ok);
    // The second argument comes back as the last number of "joined 42 15"; left out on the next
    // call, it arrives as 0. The uid there is the largest 32-bit unsigned value, so a path that
    // narrowed it to a signed int would record another text.
    EXPECT_TRUE(control.addRemoteUser(42, 15));
    EXPECT_TRUE(control.addRemoteUser(4294967295u));
    EXPECT_FALSE(control.addRemoteUser(42));  // already there
    EXPECT_FALSE(control.addRemoteUser(7));   // the local uid
    EXPECT_FALSE(control.addRemoteUser(0));
    EXPECT_TRUE(control.setRemoteMuted(42, true));
    EXPECT_FALSE(control.setRemoteMuted(43, true));
    EXPECT_TRUE(control.raiseError(17, "token expired"));
    // With no message the handler is given none, which it records as "error 18 null".
    EXPECT_TRUE(control.raiseError(18));
    EXPECT_TRUE(control.interruptConnection());
    EXPECT_TRUE(control.loseConnection());
    EXPECT_TRUE(control.restoreConnection());
    EXPECT_FALSE(control.restoreConnection());  // already connected
    EXPECT_TRUE(control.changeAudioRoute(voice::AudioRoute::Headset));
    EXPECT_TRUE(control.removeRemoteUser(42, voice::OfflineReason::Dropped));
    EXPECT_FALSE(control.removeRemoteUser(42));
    // post() hands the lambda the handler itself, so it can deliver uid 0, which addRemoteUser()
    // refused above. Its entry at the end of the list shows that it queues behind the injected
    // events.
    EXPECT_TRUE(control.post([](voice::IRtcEngineEventHandler& h) { h.onUserJoined(0, 0); }));
    // Callbacks run on another thread, so the record is complete only once the queue has drained.
    ASSERT_TRUE(control.waitIdle());

    // Comparing the whole list also proves that the refused injections produced no callback, since
    // each would add an entry.
    EXPECT_EQ(handler.texts(), (std::vector<std::string>{
                                   "join room 7",
                                   "joined 42 15",
                                   "joined 4294967295 0",
                                   "mute 42 true",
                                   "error 17 token expired",
                                   "error 18 null",
                                   "interrupted",
                                   "lost",
                                   "rejoin room 7",
                                   "route 1",
                                   "offline 42 1",
                                   "joined 0 0",
                               }));
    const std::vector<zeltest::Seen> seen = handler.seen();
    for (const zeltest::Seen& s : seen) {
        EXPECT_NE(s.thread, std::this_thread::get_id()) << s.text;
        EXPECT_EQ(s.thread, seen.front().thread) << s.text;
    }
    // Uid 42 was removed; the other user is still there after the connection was lost and
    // restored.
    EXPECT_EQ(control.remoteUsers(), std::vector<unsigned int>{4294967295u});
    EXPECT_EQ(control.channelName(), "room");
}

// While in a channel, indications come no closer than the interval and list whoever speaks
// audibly; they stop with the leave callback and pause while the connection is lost.
TEST(SimulationControl, VolumeIndicationsFollowTheInterval) {
    RecordingHandler handler;
    EnginePtr engine = zeltest::initialisedEngine(&handler);
    ASSERT_TRUE(engine);
    SimulationControl control = Simulation::controlFor(engine.get());
    // Enabled before the join: the setting is kept and takes effect once the engine is in a
    // channel.
    ASSERT_EQ(engine->enableAudioVolumeIndication(20, 3, true), Status::Ok);
    EXPECT_EQ(control.volumeIndicationInterval(), 20);
    ASSERT_EQ(engine->joinChannel(nullptr, "room", nullptr, 7), Status::Ok);
    ASSERT_TRUE(control.addRemoteUser(42));
    ASSERT_TRUE(control.addRemoteUser(43));  // present but silent
    ASSERT_TRUE(control.setRemoteSpeaking(42, 300));
    // The level 300 is reported capped at 255, and silent 43 is not listed. Three indications give
    // the loop below at least two gaps to measure.
    ASSERT_TRUE(handler.waitFor("volume [42:255] 255", 3));

    std::vector<std::chrono::steady_clock::time_point> times;
    for (const zeltest::Seen& s : handler.seen()) {
        // Searching backwards from position 0 can match only there, so this is a prefix test. It
        // also takes indications recorded before 42 began to speak.
        if (s.text.rfind("volume", 0) == 0) {
            times.push_back(s.at);
        }
    }
    // Only a lower bound is checked, because a busy machine may delay an indication.
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 20ms) << "indication " << i;
    }

    // Audible means unmuted on both sides.
    ASSERT_TRUE(control.setRemoteSpeaking(43, 10));
    // Muting 42 on the local side leaves 43 as the only one listed; 43 is then muted at its own
    // end, and indications go on with an empty list.
    ASSERT_EQ(engine->muteRemoteAudioStream(42, true), Status::Ok);
    ASSERT_TRUE(handler.waitFor("volume [43:10] 10"));
    ASSERT_TRUE(control.setRemoteMuted(43, true));
    ASSERT_TRUE(handler.waitFor("volume [] 0"));

    ASSERT_TRUE(control.loseConnection());
    // The loss must have been delivered before counting, or an indication queued ahead of it could
    // still raise the count.
    ASSERT_TRUE(control.waitIdle());
    size_t before = handler.texts("volume").size();
    // Three intervals of 20 ms, long enough for a timer that kept running to show itself.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(handler.texts("volume").size(), before) << "indications while disconnected";
    ASSERT_TRUE(control.restoreConnection());
    ASSERT_TRUE(handler.waitFor("volume", before + 1));

    ASSERT_EQ(engine->leaveChannel(), Status::Ok);
    ASSERT_TRUE(handler.waitFor("leave"));
    std::this_thread::sleep_for(60ms);
    const std::vector<std::string> texts = handler.texts();
    // The three users are the local one and the remotes 42 and 43; muting does not take a user out
    // of the count.
    EXPECT_EQ(texts.back(), "leave users=3") << "a callback came after the leave";
}

// A manual tick gives one indication at once, in order with other events, without waiting
// for a long interval.
TEST(SimulationControl, TickGivesOneIndication) {
    RecordingHandler handler;
    EnginePtr engine = zeltest::initialisedEngine(&handler);
    ASSERT_TRUE(engine);
    SimulationControl control = Simulation::controlFor(engine.get());
    ASSERT_EQ(engine->joinChannel(nullptr, "room", nullptr, 7), Status::Ok);
    EXPECT_FALSE(control.tickVolumeIndication());  // indications are off
    // With an interval of a minute, both indications in the list below must come from the manual
    // ticks.
    ASSERT_EQ(engine->enableAudioVolumeIndication(60000, 0, false), Status::Ok);
    ASSERT_TRUE(control.tickVolumeIndication());
    ASSERT_TRUE(control.addRemoteUser(42));
    ASSERT_TRUE(control.setRemoteSpeaking(42, 80));
    ASSERT_TRUE(control.tickVolumeIndication());
    ASSERT_TRUE(control.waitIdle());
    EXPECT_EQ(handler.texts(), (std::vector<std::string>{"join room 7", "volume [] 0",
                                                         "joined 42 0", "volume [42:80] 80"}));
}

// After release returns no callback runs, even with callbacks queued and indications due at
// the moment of release, so the handler can be freed at once; controls then refuse.
TEST(SimulationControl, ReleaseStopsCallbacksInFlight) {
    for (int round = 0; round < 5; ++round) {
        // These live outside the handler because they are read after it has been deleted.
        std::atomic<bool> released{false};
        std::atomic<int> running{0};
        std::atomic<int> late{0};
        struct Handler : RecordingHandler {
            // A local struct cannot use the enclosing function's automatic variables, so it
            // reaches them through pointers.
            std::atomic<bool>* released;
            std::atomic<int>* running;
            std::atomic<int>* late;
            void onAudioVolumeIndication(const voice::AudioVolumeInfo*, unsigned int,
                                         int) override {
                check();
            }
            void onUserJoined(unsigned int, int) override { check(); }
            void check() {
                ++*running;
                // Holds the callback open so that release() is likely to meet one in progress. The
                // flag is read after the sleep, which also catches a callback that began before
                // the release and outlasted it.
                std::this_thread::sleep_for(1ms);
                if (*released) {
                    ++*late;
                }
                --*running;
            }
        };
        auto* handler = new Handler;
        handler->released = &released;
        handler->running = &running;
        handler->late = &late;
        EnginePtr owned = zeltest::initialisedEngine(handler);
        ASSERT_TRUE(owned);
        // This only gives up the smart pointer's ownership, so the engine is not released a second
        // time at the end of the round; engine->release() below is the real release.
        voice::IRtcEngine* engine = owned.release();
        SimulationControl control = Simulation::controlFor(engine);
        ASSERT_EQ(engine->enableAudioVolumeIndication(10, 0, false), Status::Ok);
        ASSERT_EQ(engine->joinChannel(nullptr, "room", nullptr, 1), Status::Ok);
        std::thread injector([control]() mutable {
            // Ends only when an injection is refused, which the release brings about. Uids start
            // at 100 to stay clear of the local uid 1.
            for (unsigned int uid = 100; control.addRemoteUser(uid); ++uid) {
            }
        });
        std::this_thread::sleep_for(5ms);
        engine->release();
        // Set only once release() has returned, since callbacks that finish during the call are
        // allowed.
        released = true;
        EXPECT_EQ(running, 0) << "a callback outlived release";
        delete handler;  // ASan would catch any later use
        // The injector uses its own copy of the control and never the handler, so it may still be
        // running during the delete. Keep ASSERTs out from the thread's start to here: an early
        // return would destroy a joinable thread and terminate the program.
        injector.join();
        std::this_thread::sleep_for(5ms);
        EXPECT_EQ(late, 0);
        EXPECT_FALSE(control.valid());
        EXPECT_FALSE(control.raiseError(1));
        EXPECT_FALSE(control.waitIdle());
    }
}

// Releasing from inside a callback neither deadlocks nor lets a later callback run.
TEST(SimulationControl, ReleaseFromInsideACallback) {
    RecordingHandler handler;
    EnginePtr owned = zeltest::initialisedEngine(&handler);
    ASSERT_TRUE(owned);
    voice::IRtcEngine* engine = owned.release();
    SimulationControl control = Simulation::controlFor(engine);
    std::atomic<bool> done{false};
    ASSERT_TRUE(control.post([&](voice::IRtcEngineEventHandler&) {
        engine->release();
        done = true;
    }));
    // Either the error is queued behind the running callback, or the release came first and it is
    // refused. If queued, it must be dropped, which the empty record below checks.
    ASSERT_TRUE(control.raiseError(5) || !control.valid());
    // A bounded poll turns a deadlock into a failure instead of a hang. waitIdle() would not do,
    // as it returns false once the engine is released.
    for (int i = 0; i < 500 && !done; ++i) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(done);
    std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(handler.texts().empty());
    EXPECT_FALSE(control.valid());
}

// The registry finds the newest live engine, counts live engines, and a failing factory throws.
TEST(Simulation, RegistryAndFactoryFailure) {
    // Counts are compared with this starting value, so engines still alive from elsewhere in the
    // process do not matter.
    const size_t before = Simulation::liveEngineCount();
    RecordingHandler handler;
    EnginePtr first = zeltest::initialisedEngine(&handler);
    EnginePtr second = zeltest::initialisedEngine(&handler);
    EXPECT_EQ(Simulation::liveEngineCount(), before + 2);
    ASSERT_EQ(second->joinChannel(nullptr, "second", nullptr, 2), Status::Ok);
    EXPECT_EQ(Simulation::latest().channelName(), "second");
    second.reset();
    EXPECT_EQ(Simulation::liveEngineCount(), before + 1);
    // With the second engine gone, latest() must fall back to the first, recognised by its channel
    // name.
    ASSERT_EQ(first->joinChannel(nullptr, "first", nullptr, 1), Status::Ok);
    EXPECT_EQ(Simulation::latest().channelName(), "first");
    EXPECT_FALSE(Simulation::controlFor(nullptr).valid());

    Simulation::failNextCreate();
    EXPECT_THROW(voice::createAgoraRtcEngine(), std::runtime_error);
    // A failed creation leaves nothing in the registry.
    EXPECT_EQ(Simulation::liveEngineCount(), before + 1);
    EnginePtr third(voice::createAgoraRtcEngine());  // the failure was for one call only
    // This engine was never initialised, yet its control is already valid.
    EXPECT_TRUE(Simulation::controlFor(third.get()).valid());
}

}  // namespace
