// Connection engine figures at 30 frames per second: write-to-handler latency and script send
// to echo round trip at random phases against the frame floor, sustained receive rate into a
// Lua handler against the receive ring's bound and the loopback's, allocations per packet with
// a Lua handler, and the worker's wake-ups on a quiet link against fixed 30 ms passes.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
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
#include "support/LoopbackListener.h"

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
    explicit Link(unsigned recvBufferSize = CNetEngine::kRecvBufferSize) {
        net = new CNetEngine(recvBufferSize);
        net->Init();
        net->setScriptHandlerCaller(&caller);
        net->registerScriptHandler(1, CNetEngine::TYPE_ONCONNECT);
        net->registerScriptHandler(3, CNetEngine::TYPE_ONMESSAGE);
        net->Start("127.0.0.1", listener.port(), 5);
        peer = listener.accept();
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
    zeltest::LoopbackListener listener{4};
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

// Round trips of a 64-byte packet through the reference server on a plain blocking socket, no
// frames, no engine: the loopback's and the server's own share, in milliseconds.
std::vector<double> RawEchoMs(uint16_t port, int samples) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::vector<uint8_t> packet(64, 7);
    zelframe::WritePacketHeader(packet.data(), {800, 64, 0});
    std::vector<uint8_t> answer(64);
    std::vector<double> out;
    for (int i = 0; i < samples; ++i) {
        const auto sent = Clock::now();
        if (::send(s, packet.data(), packet.size(), MSG_NOSIGNAL) != 64) {
            break;
        }
        size_t got = 0;
        while (got < answer.size()) {
            const ssize_t n = ::recv(s, answer.data() + got, answer.size() - got, 0);
            if (n <= 0) {
                ::close(s);
                return out;
            }
            got += static_cast<size_t>(n);
        }
        out.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
    ::close(s);
    return out;
}

// Script Send at a random phase of the frame, the reference server's echo, and the Lua
// handler's call: 1,000 samples. Anchor, per sample in the same loop: the time from the Send to
// the next frame, the earliest the echo can be delivered; the excess over it is what the send
// path, the server and the worker add (a send that waited for a 30 ms pass would add a frame).
// A send just before a frame misses it by the bare round trip alone, so the misses are also
// counted among sends at least 2 ms before their frame, with the raw round trip beside them.
void BM_SendEchoRoundTrip(benchmark::State& state) {
    zelserver::GameServer server;
    server.start();
    const std::vector<double> raw = RawEchoMs(server.port(), 1000);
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
    std::mt19937 random(29);
    std::uniform_int_distribution<long> phase(0, std::chrono::nanoseconds(kFrame).count() - 1);
    std::vector<double> samples;
    std::vector<double> floors;
    std::vector<double> excess;
    for (auto _ : state) {
        auto frameAt = Clock::now();
        for (int i = 0; i < 1000; ++i) {
            std::this_thread::sleep_until(frameAt + std::chrono::nanoseconds(phase(random)));
            const uint64_t before = g_luaPackets;
            const auto sent = Clock::now();
            net->Send(reinterpret_cast<const char*>(packet.data()), 64);
            double floorMs = -1;
            for (int f = 0; f < 100 && g_luaPackets == before; ++f) {
                frameAt += kFrame;
                if (floorMs < 0) {
                    floorMs =
                        std::chrono::duration<double, std::milli>(std::max(frameAt, sent) - sent)
                            .count();
                }
                std::this_thread::sleep_until(frameAt);
                engine::MainLoop::getInstance().mainLoop();
            }
            const double ms = std::chrono::duration<double, std::milli>(g_luaLast - sent).count();
            samples.push_back(ms);
            floors.push_back(floorMs);
            excess.push_back(ms - floorMs);
        }
    }
    net->release();
    state.counters["samples"] = static_cast<double>(samples.size());
    state.counters["rtt_p50_ms"] = Percentile(samples, 0.50);
    state.counters["rtt_p99_ms"] = Percentile(samples, 0.99);
    state.counters["floor_p50_ms"] = Percentile(floors, 0.50);
    state.counters["floor_p99_ms"] = Percentile(floors, 0.99);
    state.counters["excess_p50_ms"] = Percentile(excess, 0.50);
    state.counters["excess_p99_ms"] = Percentile(excess, 0.99);
    int missed = 0;
    int missedWithMargin = 0;
    for (size_t i = 0; i < excess.size(); ++i) {
        const bool miss = excess[i] > kFrameMs / 2;
        missed += miss ? 1 : 0;
        missedWithMargin += miss && floors[i] >= 2.0 ? 1 : 0;
    }
    state.counters["missed_frames"] = missed;
    state.counters["missed_frames_2ms_before"] = missedWithMargin;
    state.counters["raw_echo_p50_ms"] = Percentile(raw, 0.50);
    state.counters["raw_echo_p99_ms"] = Percentile(raw, 0.99);
    state.counters["frame_ms"] = kFrameMs;
}
BENCHMARK(BM_SendEchoRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Packets a second that the loopback and the writer below carry into a plain reader thread
// with no frames: the bound of the link itself.
double LoopbackPacketsPerSecond(const std::vector<uint8_t>& batch, std::chrono::seconds window) {
    // A TCP loopback pair, as the engine has it.
    const zeltest::LoopbackListener listener(1);
    const int reader = listener.connectClient();
    const int writer = listener.accept();
    std::atomic<bool> writing{true};
    std::thread feed([&] {
        while (writing.load()) {
            size_t done = 0;
            while (done < batch.size()) {
                const ssize_t n =
                    ::send(writer, batch.data() + done, batch.size() - done, MSG_NOSIGNAL);
                if (n <= 0) {
                    return;
                }
                done += static_cast<size_t>(n);
            }
        }
    });
    std::vector<uint8_t> buffer(64 * 1024);
    uint64_t bytes = 0;
    const auto begin = Clock::now();
    while (Clock::now() - begin < window) {
        const ssize_t n = ::recv(reader, buffer.data(), buffer.size(), 0);
        if (n <= 0) {
            break;
        }
        bytes += static_cast<uint64_t>(n);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    writing.store(false);
    ::shutdown(writer, SHUT_RDWR);
    ::shutdown(reader, SHUT_RDWR);
    feed.join();
    ::close(writer);
    ::close(reader);
    return static_cast<double>(bytes) / 64.0 / seconds;
}

// 64-byte packets written as fast as the loopback takes them, delivered to a Lua function at 30
// frames per second for 3 s, with a receive ring of the argument's size: packets and bytes per
// second reaching Lua, and how long the longest frame took against its 33 ms budget. Beside
// it, from the same run: the ring's bound (one ring of packets per frame at the frame rate
// measured), the per-frame delivery cap's (two rings), and the plain loopback reader's rate.
// ring_share near 1 says the ring was the bound; well below, the loopback or the Lua handler.
void BM_SustainedReceiveLua(benchmark::State& state) {
    const auto ring = static_cast<unsigned>(state.range(0));
    const std::vector<uint8_t> batch = Packets(256, 64);
    const double loopback = LoopbackPacketsPerSecond(batch, std::chrono::seconds(2));
    Link link(ring);
    HandOverToLua(link.net, "bench_on_message");
    lua_State* L = engine::ScriptEngine::getInstance().getLuaState();
    std::atomic<bool> writing{true};
    std::thread writer([&] {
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
    double framesPerSec = 0;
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
        framesPerSec = kFrames / seconds;
    }
    writing.store(false);
    link.net->Stop();
    ::shutdown(link.peer, SHUT_RDWR);
    writer.join();
    const double ringBound = static_cast<double>(ring) / 64.0 * framesPerSec;
    state.counters["ring_KiB"] = ring / 1024.0;
    state.counters["packets_per_s"] = packetsPerSec;
    state.counters["bytes_per_s"] = bytesPerSec;
    state.counters["ring_bound_packets_per_s"] = ringBound;
    state.counters["cap_bound_packets_per_s"] = 2 * ringBound;
    state.counters["loopback_packets_per_s"] = loopback;
    state.counters["ring_share"] = packetsPerSec / ringBound;
    state.counters["worst_frame_ms"] = worstFrameMs;
    state.counters["frames_over_33ms"] = overBudget;
}
BENCHMARK(BM_SustainedReceiveLua)
    ->Arg(CNetEngine::kRecvBufferSize)
    ->Arg(128 * 1024)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Allocations in Lua's own heap: the state's allocator, wrapped while a benchmark counts.
struct LuaAllocCount {
    lua_Alloc inner = nullptr;
    void* innerData = nullptr;
    std::atomic<uint64_t> allocations{0};
};

void* CountingLuaAlloc(void* data, void* block, size_t oldSize, size_t newSize) {
    auto* count = static_cast<LuaAllocCount*>(data);
    if (newSize > 0 && (block == nullptr || newSize > oldSize)) {
        count->allocations.fetch_add(1, std::memory_order_relaxed);
    }
    return count->inner(count->innerData, block, oldSize, newSize);
}

// Allocations on every thread (the worker included) per delivered packet once traffic is
// steady, with real frames at 30 per second and each packet handed to a Lua function:
// operator new and the C allocator each, and apart from them Lua's own heap (the packet's Lua
// string is Lua's allocation). Goal: 0 outside Lua. Beside it, the same count with a C++
// handler in the same run (the Lua calls' own share is the difference), and the platform
// scheduler's own cost per frame.
void BM_AllocationsPerPacket(benchmark::State& state) {
    Link link;
    const std::vector<uint8_t> batch = Packets(10, 64);
    auto measure = [&](const std::function<uint64_t()>& delivered, uint64_t* news,
                       uint64_t* mallocs, uint64_t* packets) {
        auto deliver = [&](uint64_t target) {
            FramesAt30([&] { return delivered() >= target; }, 100);
        };
        for (int i = 0; i < 10; ++i) {  // warm-up: the event ring reaches its working size
            link.write(batch);
            deliver(delivered() + 10);
        }
        const uint64_t startPackets = delivered();
        const uint64_t startNews = zeltest::AllocationCount();
        const uint64_t startMallocs = zeltest::MallocCount();
        for (int i = 0; i < 60; ++i) {
            link.write(batch);
            deliver(delivered() + 10);
        }
        *news = zeltest::AllocationCount() - startNews;
        *mallocs = zeltest::MallocCount() - startMallocs;
        *packets = delivered() - startPackets;
    };
    uint64_t cppNews = 0;
    uint64_t cppMallocs = 0;
    uint64_t cppPackets = 0;
    uint64_t news = 0;
    uint64_t mallocs = 0;
    uint64_t packets = 0;
    uint64_t luaAllocs = 0;
    for (auto _ : state) {
        measure([&] { return link.caller.packets; }, &cppNews, &cppMallocs, &cppPackets);
        HandOverToLua(link.net, "bench_on_packet");
        lua_State* L = engine::ScriptEngine::getInstance().getLuaState();
        LuaAllocCount count;
        count.inner = lua_getallocf(L, &count.innerData);
        lua_setallocf(L, CountingLuaAlloc, &count);
        measure([] { return g_luaPackets; }, &news, &mallocs, &packets);
        lua_setallocf(L, count.inner, count.innerData);
        luaAllocs = count.allocations.load();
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
    state.counters["lua_heap_allocs_per_packet"] = static_cast<double>(luaAllocs) * perPacket;
    state.counters["cpp_handler_new_per_packet"] =
        static_cast<double>(cppNews) / static_cast<double>(cppPackets);
    state.counters["cpp_handler_malloc_per_packet"] =
        static_cast<double>(cppMallocs) / static_cast<double>(cppPackets);
    state.counters["scheduler_allocs_per_frame"] =
        static_cast<double>(zeltest::AllocationCount() + zeltest::MallocCount() - before) / 100.0;
}
BENCHMARK(BM_AllocationsPerPacket)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Worker wake-ups a second of a connected link with nothing to send or receive, over 16 s so
// that one heartbeat falls in the window; the anchor, in the same run and window, is the same
// link with the wait capped at 30 ms, the fixed passes of earlier versions. An unconnected
// engine's rate (its 500 ms idle wait) is shown beside them.
void BM_IdleWakeups(benchmark::State& state) {
    constexpr int kWindowSec = 16;
    double unconnected = 0;
    double connected = 0;
    double fixedPasses = 0;
    auto rate = [](CNetEngine* net, int seconds) {
        const uint64_t before = net->getWorkerWakeupCount();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        return static_cast<double>(net->getWorkerWakeupCount() - before) / seconds;
    };
    for (auto _ : state) {
        {
            CNetEngine* net = new CNetEngine();
            net->Init();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            unconnected = rate(net, 3);
            net->release();
        }
        {
            Link link;
            link.net->setWaitCapMs(30);
            link.net->awaitWorkerPasses(2, std::chrono::seconds(5));
            fixedPasses = rate(link.net, kWindowSec);
        }
        Link link;
        link.net->awaitWorkerPasses(2, std::chrono::seconds(5));
        connected = rate(link.net, kWindowSec);
    }
    state.counters["connected_wakeups_per_s"] = connected;
    state.counters["fixed_30ms_wakeups_per_s"] = fixedPasses;
    state.counters["unconnected_wakeups_per_s"] = unconnected;
    state.counters["fixed_over_connected"] = fixedPasses / connected;
}
BENCHMARK(BM_IdleWakeups)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
