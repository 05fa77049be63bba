// Connection engine figures at 30 frames per second: write-to-handler latency against the
// one-frame floor, script send to echo round trip, sustained receive rate into a Lua handler,
// allocations per packet (operator new and malloc), and idle worker wake-ups.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "engine/core/MainLoop.h"
#include "engine/script/ScriptEngine.h"
#include "net/NetEncrypt.h"
#include "net/PacketBase.h"
#include "net/ScriptHandlerCaller.h"
#include "net/lua/LuaHandlerCaller.h"
#include "net/net_engine.h"
#include "server/GameServer.h"

#include "counting_allocator.h"

namespace {

using Clock = std::chrono::steady_clock;
using zelframe::CNetEngine;

constexpr double kFrameSec = 1.0 / 30.0;

/// Records arrival times and counts; allocates nothing per call.
class CountingCaller : public zelframe::ScriptHandlerCaller {
public:
    void call(int) override {}
    void call(int, int) override { connected = true; }
    void call(int, int, int) override {}
    void call(int, const char*, int, int) override {
        ++packets;
        last = Clock::now();
        lastFrame = engine::MainLoop::getInstance().getFrameCount();
    }
    void release(int) override {}

    bool connected = false;
    uint64_t packets = 0;
    uint64_t lastFrame = 0;
    Clock::time_point last;
};

/// An engine connected to a raw loopback peer that the benchmark writes to directly.
struct Link {
    Link() {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        listen(listener, 4);
        net = new CNetEngine();
        net->Init();
        net->setScriptHandlerCaller(&caller);
        net->registerScriptHandler(1, CNetEngine::TYPE_ONCONNECT);
        net->registerScriptHandler(3, CNetEngine::TYPE_ONMESSAGE);
        net->Start("127.0.0.1", ntohs(a.sin_port), 5);
        peer = accept(listener, nullptr, nullptr);
        const int one = 1;
        setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        while (!caller.connected) {
            engine::MainLoop::getInstance().mainLoop();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~Link() {
        net->release();
        ::close(peer);
        ::close(listener);
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    void write(const std::vector<uint8_t>& bytes) const {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(peer, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            done += static_cast<size_t>(n);
        }
    }

    CountingCaller caller;
    CNetEngine* net = nullptr;
    int listener = -1;
    int peer = -1;
};

/// `count` packets of `length` bytes as the server sends them (payload enciphered).
std::vector<uint8_t> Packets(int count, int length) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> p(static_cast<size_t>(length), static_cast<uint8_t>(i));
        zelframe::WritePacketHeader(p.data(), {700, length, i});
        zelframe::NetEncrypt::encrypt(p.data() + 12, p.data() + 12, length - 12);
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

/// Runs frames at 30 per second until `done` or `limit` frames.
template <class Done>
void FramesAt30(Done done, int limit) {
    auto next = Clock::now();
    for (int i = 0; i < limit && !done(); ++i) {
        next +=
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameSec));
        std::this_thread::sleep_until(next);
        engine::MainLoop::getInstance().mainLoop();
    }
}

double Percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

// Arrivals as the Lua handler saw them: it calls bench_mark() for each packet.
Clock::time_point g_luaLast;
uint64_t g_luaPackets = 0;

int BenchMark(lua_State*) {
    g_luaLast = Clock::now();
    ++g_luaPackets;
    return 0;
}

// Hands `net`'s packets to the global Lua function `function` from now on. The recording
// caller is still in place while the old references go, so no reference of Lua's is released.
void HandOverToLua(CNetEngine* net, const char* function) {
    engine::ScriptEngine& scripts = engine::ScriptEngine::getInstance();
    lua_State* L = scripts.getLuaState();
    lua_register(L, "bench_mark", BenchMark);
    scripts.executeString(
        "bench_count = 0 bench_bytes = 0\n"
        "function bench_on_packet(p, n) bench_mark() end\n"
        "function bench_on_message(p, n) bench_count = bench_count + 1 "
        "bench_bytes = bench_bytes + #p end");
    lua_getglobal(L, function);
    const int handler = scripts.toHandler(L, -1);
    lua_pop(L, 1);
    net->unregisterScriptHandler(CNetEngine::TYPE_ONCONNECT);
    net->registerScriptHandler(handler, CNetEngine::TYPE_ONMESSAGE);
    net->setScriptHandlerCaller(&zelframe::LuaHandlerCaller::getInstance());
}

const Clock::duration kFrame =
    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameSec));
constexpr double kFrameMs = kFrameSec * 1000.0;

// The time from the peer's write to the Lua handler's call, one sample per frame, each write at
// a different phase of the frame. The floor is one frame: a packet waits at most that long for
// the next delivery. Goal: p99 within one frame + 2 ms.
void BM_WriteToHandlerLatency(benchmark::State& state) {
    Link link;
    HandOverToLua(link.net, "bench_on_packet");
    const std::vector<uint8_t> packet = Packets(1, 64);
    std::vector<double> samples;
    for (auto _ : state) {
        samples.clear();
        auto frameAt = Clock::now();
        for (int i = 0; i < 1000; ++i) {
            // Phases spread over the frame interval (7 is prime to 33).
            std::this_thread::sleep_until(frameAt + std::chrono::milliseconds((i * 7) % 33));
            const uint64_t before = g_luaPackets;
            const auto written = Clock::now();
            link.write(packet);
            for (int f = 0; f < 100 && g_luaPackets == before; ++f) {
                frameAt += kFrame;
                std::this_thread::sleep_until(frameAt);
                engine::MainLoop::getInstance().mainLoop();
            }
            samples.push_back(
                std::chrono::duration<double, std::milli>(g_luaLast - written).count());
        }
    }
    state.counters["samples"] = static_cast<double>(samples.size());
    state.counters["p50_ms"] = Percentile(samples, 0.50);
    state.counters["p99_ms"] = Percentile(samples, 0.99);
    state.counters["floor_ms"] = kFrameMs;
    state.counters["p99_over_floor_ms"] = Percentile(samples, 0.99) - kFrameMs;
}
BENCHMARK(BM_WriteToHandlerLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Send from the main thread at the end of a frame, the reference server's echo, and the Lua
// handler's call on a later frame. Goal: one frame.
void BM_SendEchoRoundTrip(benchmark::State& state) {
    zelserver::GameServer server;
    server.start();
    CountingCaller caller;
    CNetEngine* net = new CNetEngine();
    net->Init();
    net->setScriptHandlerCaller(&caller);
    net->registerScriptHandler(1, CNetEngine::TYPE_ONCONNECT);
    net->registerScriptHandler(3, CNetEngine::TYPE_ONMESSAGE);
    net->Start("127.0.0.1", server.port(), 5);
    while (!caller.connected) {
        engine::MainLoop::getInstance().mainLoop();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    HandOverToLua(net, "bench_on_packet");
    std::vector<uint8_t> packet(64, 7);
    zelframe::WritePacketHeader(packet.data(), {800, 64, 0});
    std::vector<double> samples;
    for (auto _ : state) {
        auto frameAt = Clock::now();
        for (int i = 0; i < 300; ++i) {
            const uint64_t before = g_luaPackets;
            const auto sent = Clock::now();
            net->Send(reinterpret_cast<const char*>(packet.data()), 64);
            for (int f = 0; f < 100 && g_luaPackets == before; ++f) {
                frameAt += kFrame;
                std::this_thread::sleep_until(frameAt);
                engine::MainLoop::getInstance().mainLoop();
            }
            samples.push_back(std::chrono::duration<double, std::milli>(g_luaLast - sent).count());
        }
    }
    net->release();
    state.counters["rtt_p50_ms"] = Percentile(samples, 0.50);
    state.counters["rtt_p99_ms"] = Percentile(samples, 0.99);
    state.counters["frame_ms"] = kFrameMs;
}
BENCHMARK(BM_SendEchoRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 64-byte packets written as fast as the loopback takes them, delivered to a Lua function at 30
// frames per second for 3 s: packets and bytes per second reaching Lua, and how long the
// longest frame took against its 33 ms budget. Goal: 100,000 packets a second.
void BM_SustainedReceiveLua(benchmark::State& state) {
    Link link;
    HandOverToLua(link.net, "bench_on_message");
    lua_State* L = engine::ScriptEngine::getInstance().getLuaState();
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        const std::vector<uint8_t> batch = Packets(256, 64);
        while (writing.load()) {
            link.write(batch);
        }
    });
    auto luaNumber = [&](const char* name) {
        lua_getglobal(L, name);
        const double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    };
    double packetsPerSec = 0;
    double bytesPerSec = 0;
    double worstFrameMs = 0;
    int overBudget = 0;
    constexpr int kFrames = 90;
    for (auto _ : state) {
        FramesAt30([] { return false; }, 15);  // the stream reaches its pace
        const double startCount = luaNumber("bench_count");
        const double startBytes = luaNumber("bench_bytes");
        auto frameAt = Clock::now();
        const auto begin = frameAt;
        for (int i = 0; i < kFrames; ++i) {
            frameAt += kFrame;
            std::this_thread::sleep_until(frameAt);
            const auto f0 = Clock::now();
            engine::MainLoop::getInstance().mainLoop();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - f0).count();
            worstFrameMs = std::max(worstFrameMs, ms);
            overBudget += ms > kFrameMs ? 1 : 0;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        packetsPerSec = (luaNumber("bench_count") - startCount) / seconds;
        bytesPerSec = (luaNumber("bench_bytes") - startBytes) / seconds;
    }
    writing.store(false);
    link.net->Stop();
    ::shutdown(link.peer, SHUT_RDWR);
    writer.join();
    state.counters["packets_per_s"] = packetsPerSec;
    state.counters["bytes_per_s"] = bytesPerSec;
    state.counters["worst_frame_ms"] = worstFrameMs;
    state.counters["frames_over_33ms"] = overBudget;
}
BENCHMARK(BM_SustainedReceiveLua)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Allocations on every thread (the worker included) per delivered packet once traffic is
// steady, with real frames at 30 per second: operator new and the C allocator each. Goal: 0.
// The platform scheduler's own cost per frame is shown beside it.
void BM_AllocationsPerPacket(benchmark::State& state) {
    Link link;
    const std::vector<uint8_t> batch = Packets(10, 64);
    auto deliver = [&](uint64_t target) {
        FramesAt30([&] { return link.caller.packets >= target; }, 100);
    };
    for (int i = 0; i < 10; ++i) {  // warm-up: the event ring reaches its working size
        link.write(batch);
        deliver(link.caller.packets + 10);
    }
    uint64_t news = 0;
    uint64_t mallocs = 0;
    uint64_t packets = 0;
    for (auto _ : state) {
        const uint64_t startPackets = link.caller.packets;
        const uint64_t startNews = zeltest::AllocationCount();
        const uint64_t startMallocs = zeltest::MallocCount();
        for (int i = 0; i < 60; ++i) {
            link.write(batch);
            deliver(link.caller.packets + 10);
        }
        news = zeltest::AllocationCount() - startNews;
        mallocs = zeltest::MallocCount() - startMallocs;
        packets = link.caller.packets - startPackets;
    }
    engine::Scheduler& scheduler = engine::MainLoop::getInstance().getScheduler();
    const uint64_t before = zeltest::AllocationCount() + zeltest::MallocCount();
    for (int i = 0; i < 100; ++i) {
        scheduler.update(static_cast<float>(kFrameSec));
    }
    const double perPacket = 1.0 / static_cast<double>(packets);
    state.counters["packets"] = static_cast<double>(packets);
    state.counters["new_per_packet"] = static_cast<double>(news) * perPacket;
    state.counters["malloc_per_packet"] = static_cast<double>(mallocs) * perPacket;
    state.counters["scheduler_allocs_per_frame"] =
        static_cast<double>(zeltest::AllocationCount() + zeltest::MallocCount() - before) / 100.0;
}
BENCHMARK(BM_AllocationsPerPacket)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Worker passes per second of an idle, unconnected engine, against a connected one.
void BM_IdleWakeups(benchmark::State& state) {
    double idle = 0;
    double busy = 0;
    for (auto _ : state) {
        {
            CNetEngine* net = new CNetEngine();
            net->Init();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const uint64_t before = net->getWorkerPassCount();
            std::this_thread::sleep_for(std::chrono::seconds(3));
            idle = static_cast<double>(net->getWorkerPassCount() - before) / 3.0;
            net->release();
        }
        Link link;
        const uint64_t before = link.net->getWorkerPassCount();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        busy = static_cast<double>(link.net->getWorkerPassCount() - before);
    }
    state.counters["idle_passes_per_s"] = idle;
    state.counters["connected_passes_per_s"] = busy;
    state.counters["idle_over_connected"] = idle / busy;
}
BENCHMARK(BM_IdleWakeups)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
