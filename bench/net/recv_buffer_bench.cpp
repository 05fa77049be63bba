// Receive-side throughput: 1 MiB of 100-byte packets through the 128 KiB receive ring in
// 1024-byte reads, against a plain memcpy of the same bytes in the same reads, and a count
// of heap allocations once the first packet has straddled the wrap.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "net/PacketBase.h"
#include "net/RecvBuffer.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}  // namespace

// Counting replacements of the global allocation functions (array forms forward to these).
// GCC cannot see that these pair with each other.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr unsigned kRingSize = 131072;
constexpr unsigned kRead = 1024;
constexpr uint32_t kPacketLen = 100;
constexpr size_t kPackets = (1u << 20) / kPacketLen;
// The main thread lags the worker by this much, as it does between frames; without a backlog
// the ring empties and rewinds before it ever wraps.
constexpr size_t kBacklog = 8192;

std::vector<uint8_t> MakeStream() {
    std::vector<uint8_t> stream(kPackets * kPacketLen);
    for (size_t i = 0; i < kPackets; ++i) {
        zelframe::PacketBase h;
        h.type = 1000;
        h.length = static_cast<int32_t>(kPacketLen);
        h.extra = static_cast<int32_t>(i);
        zelframe::WritePacketHeader(&stream[i * kPacketLen], h);
    }
    return stream;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_RecvBufferPackets(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::vector<uint8_t> stream = MakeStream();
    zelframe::CRecvBuffer ring(kRingSize);
    const uint8_t* base = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(ring.GetMutex());
        base = ring.GetDataPtrByLen(0);
    }
    std::vector<uint8_t> reference(kRingSize);
    bool straddled = false;
    uint64_t allocationsAtStraddle = 0;
    double ringSeconds = 0;
    double memcpySeconds = 0;

    for (auto _ : state) {
        const auto t0 = Clock::now();
        size_t sent = 0;
        size_t got = 0;
        while (got < kPackets) {
            if (sent < stream.size()) {
                uint8_t* p = ring.OpenForRecv(kRead);
                if (p == nullptr) {
                    state.SkipWithError("no room for a read");
                    break;
                }
                const size_t n = std::min<size_t>(kRead, stream.size() - sent);
                std::memcpy(p, &stream[sent], n);
                ring.FinishRecv(static_cast<unsigned>(n));
                sent += n;
            }
            const size_t keep = sent < stream.size() ? kBacklog : 0;
            while (sent - got * kPacketLen > keep && ring.HavePacket()) {
                unsigned n = 0;
                uint8_t* packet = ring.Front(n);
                benchmark::DoNotOptimize(packet[zelframe::PACKET_HEADER_LEN]);
                if (!straddled && (packet < base || packet >= base + kRingSize)) {
                    straddled = true;  // `linear` exists from here on
                    allocationsAtStraddle = g_allocations.load();
                }
                ring.PopPacket();
                ++got;
            }
            if (sent == stream.size() && !ring.HavePacket()) {
                break;
            }
        }
        const auto t1 = Clock::now();
        // Reference: the same bytes in the same reads into a ring-sized area, nothing else.
        size_t offset = 0;
        for (size_t done = 0; done < stream.size();) {
            const size_t n = std::min<size_t>(kRead, stream.size() - done);
            if (offset + n > kRingSize) {
                offset = 0;
            }
            std::memcpy(&reference[offset], &stream[done], n);
            benchmark::ClobberMemory();
            offset += n;
            done += n;
        }
        const auto t2 = Clock::now();
        ringSeconds += Seconds(t1 - t0);
        memcpySeconds += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0));
        if (got != kPackets) {
            state.SkipWithError("packets lost");
            break;
        }
    }
    if (!straddled) {
        state.SkipWithError("no packet straddled the wrap");
        return;
    }
    const auto after = static_cast<double>(g_allocations.load() - allocationsAtStraddle);
    state.counters["packets_per_s"] =
        benchmark::Counter(static_cast<double>(kPackets) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["allocs_after_first_straddle"] = after;
    state.counters["time_vs_memcpy"] = ringSeconds / memcpySeconds;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(stream.size()));
}

BENCHMARK(BM_RecvBufferPackets)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
