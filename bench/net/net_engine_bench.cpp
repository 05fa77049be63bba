// Connection engine figures: write-to-handler latency at 30 frames per second, packet bursts, heap
// allocations per packet in steady state, and idle worker wake-ups.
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

#include "engine/core/MainLoop.h"
#include "net/NetEncrypt.h"
#include "net/PacketBase.h"
#include "net/ScriptHandlerCaller.h"
#include "net/net_engine.h"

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

// The time from the peer's write to the handler call, with frames at 30 per second on their own
// clock and each write at a different phase of a frame; the design's bound is one worker pass
// plus one frame.
void BM_WriteToHandlerLatency(benchmark::State& state) {
    Link link;
    const std::vector<uint8_t> packet = Packets(1, 64);
    const auto frame =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameSec));
    std::vector<double> samples;
    for (auto _ : state) {
        samples.clear();
        auto lastFrame = Clock::now();
        for (int i = 0; i < 90; ++i) {
            // Phases spread over the frame interval (7 is prime to 33).
            std::this_thread::sleep_until(lastFrame + std::chrono::milliseconds((i * 7) % 33));
            const uint64_t before = link.caller.packets;
            const auto written = Clock::now();
            link.write(packet);
            for (int f = 0; f < 100 && link.caller.packets == before; ++f) {
                lastFrame += frame;
                std::this_thread::sleep_until(lastFrame);
                engine::MainLoop::getInstance().mainLoop();
            }
            samples.push_back(
                std::chrono::duration<double, std::milli>(link.caller.last - written).count());
        }
    }
    const double bound = 30.0 + kFrameSec * 1000.0;
    state.counters["p50_ms"] = Percentile(samples, 0.50);
    state.counters["p99_ms"] = Percentile(samples, 0.99);
    state.counters["bound_ms"] = bound;
    state.counters["p99_over_bound"] = Percentile(samples, 0.99) / bound;
}
BENCHMARK(BM_WriteToHandlerLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A burst of N 12-byte packets written at once: how many frames pass between the first and the
// last reaching the handler (1 means all in one frame). A socket read takes at most 1024
// bytes, so 85 such packets fit one read and 100 need two.
void BM_Burst(benchmark::State& state) {
    Link link;
    const int count = static_cast<int>(state.range(0));
    const std::vector<uint8_t> burst = Packets(count, 12);
    int oneFrame = 0;
    int rounds = 0;
    uint64_t widest = 0;
    for (auto _ : state) {
        for (int r = 0; r < 20; ++r) {
            const uint64_t before = link.caller.packets;
            link.write(burst);
            uint64_t firstFrame = 0;
            FramesAt30(
                [&] {
                    if (firstFrame == 0 && link.caller.packets > before) {
                        firstFrame = link.caller.lastFrame;
                    }
                    return link.caller.packets >= before + static_cast<uint64_t>(count);
                },
                100);
            const uint64_t span = link.caller.lastFrame - firstFrame + 1;
            widest = std::max(widest, span);
            oneFrame += span == 1 ? 1 : 0;
            ++rounds;
        }
    }
    state.counters["frames_spanned_max"] = static_cast<double>(widest);
    state.counters["bursts_in_one_frame"] = static_cast<double>(oneFrame) / rounds;
}
BENCHMARK(BM_Burst)->Arg(85)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Heap allocations on every thread (the worker included) per delivered packet once traffic is
// steady, frames driven through the engine's own per-frame update; the reference is one
// allocation per packet. The platform scheduler's own cost per frame is shown beside it.
void BM_AllocationsPerPacket(benchmark::State& state) {
    Link link;
    const std::vector<uint8_t> batch = Packets(10, 64);
    auto deliver = [&](uint64_t target) {
        while (link.caller.packets < target) {
            link.net->update(static_cast<float>(kFrameSec));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    for (int i = 0; i < 30; ++i) {  // warm-up: the event ring reaches its working size
        link.write(batch);
        deliver(link.caller.packets + 10);
    }
    uint64_t allocations = 0;
    uint64_t packets = 0;
    for (auto _ : state) {
        const uint64_t startPackets = link.caller.packets;
        const uint64_t startAllocs = zelbench::AllocationCount();
        for (int i = 0; i < 50; ++i) {
            link.write(batch);
            deliver(link.caller.packets + 10);
        }
        allocations = zelbench::AllocationCount() - startAllocs;
        packets = link.caller.packets - startPackets;
    }
    engine::Scheduler& scheduler = engine::MainLoop::getInstance().getScheduler();
    const uint64_t before = zelbench::AllocationCount();
    for (int i = 0; i < 100; ++i) {
        scheduler.update(static_cast<float>(kFrameSec));
    }
    state.counters["packets"] = static_cast<double>(packets);
    state.counters["allocs_per_packet"] =
        static_cast<double>(allocations) / static_cast<double>(packets);
    state.counters["scheduler_allocs_per_frame"] =
        static_cast<double>(zelbench::AllocationCount() - before) / 100.0;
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
