// The send ring: whole packets in, one contiguous run per socket write out.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "net/PacketBase.h"
#include "net/SendBuffer.h"
#include "net/packet_helpers.h"

namespace {

using zelframe::CSendBuffer;

std::vector<uint8_t> RunOf(const CSendBuffer& ring) {
    unsigned n = 123;
    const uint8_t* p = ring.Front(n);
    if (p == nullptr) {
        EXPECT_EQ(n, 0u);
        return {};
    }
    return {p, p + n};
}

// Empty pushes succeed without writing; null data and packets without room fail and change
// nothing.
TEST(SendBufferPush, ZeroNullAndNoRoom) {
    CSendBuffer ring(32768);
    const std::vector<uint8_t> big(32768, 7);
    EXPECT_TRUE(ring.Push(nullptr, 0));
    EXPECT_FALSE(ring.Push(nullptr, 5));
    EXPECT_FALSE(ring.Push(big.data(), 32768));
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_TRUE(ring.Push(big.data(), 32767));
    EXPECT_FALSE(ring.Push(big.data(), 1));  // the last byte stays free
    EXPECT_EQ(ring.GetDebugInfo(), "head=0 tail=32767 lasttail=0 len=32767 size=32768");
}

// Front hands out the upper run first, then the lower run after the wrap; partial and
// oversized FinishSend calls never skip unsent bytes.
TEST(SendBufferFront, OneContiguousRunPerWriteAcrossTheWrap) {
    CSendBuffer ring(32);
    const auto a = zeltest::MakePacket(20, 1, 1);
    const auto b = zeltest::MakePacket(12, 2, 2);
    const auto c = zeltest::MakePacket(13, 3, 3);
    unsigned n = 99;
    EXPECT_EQ(ring.Front(n), nullptr);
    EXPECT_EQ(n, 0u);

    ASSERT_TRUE(ring.Push(a.data(), 20));
    ring.FinishSend(10);  // the socket took half
    EXPECT_EQ(RunOf(ring), std::vector<uint8_t>(a.begin() + 10, a.end()));
    ASSERT_TRUE(ring.Push(b.data(), 8));  // behind tail: 8 < 32 - 20
    ASSERT_TRUE(ring.Push(c.data(), 9));  // wraps: 9 < head 10
    EXPECT_EQ(ring.GetDebugInfo(), "head=10 tail=9 lasttail=28 len=27 size=32");

    std::vector<uint8_t> upper(a.begin() + 10, a.end());
    upper.insert(upper.end(), b.begin(), b.begin() + 8);
    EXPECT_EQ(RunOf(ring), upper);
    ring.FinishSend(1000);  // clamped to the run; reading continues at 0
    EXPECT_EQ(ring.GetDebugInfo(), "head=0 tail=9 lasttail=0 len=9 size=32");
    EXPECT_EQ(RunOf(ring), std::vector<uint8_t>(c.begin(), c.begin() + 9));
    ring.FinishSend(9);
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_EQ(RunOf(ring), std::vector<uint8_t>{});
}

// Several threads push whole packets while one drains in odd-sized writes: every producer's
// packets arrive whole and in order.
TEST(SendBufferThreads, ConcurrentPushersAndOneWriter) {
    constexpr int kProducers = 3;
    constexpr int kPerProducer = 3000;
    CSendBuffer ring(4096);
    std::atomic<int> done{0};
    std::vector<std::thread> producers;
    for (int id = 0; id < kProducers; ++id) {
        producers.emplace_back([&ring, &done, id] {
            for (int seq = 0; seq < kPerProducer; ++seq) {
                const auto p = zeltest::MakePacket(12u + static_cast<uint32_t>(seq % 200), id, seq);
                while (!ring.Push(p.data(), static_cast<unsigned>(p.size()))) {
                    std::this_thread::yield();
                }
            }
            done.fetch_add(1);
        });
    }
    std::vector<uint8_t> stream;
    unsigned chunk = 1;
    while (done.load() < kProducers || !ring.IsEmpty()) {
        unsigned n = 0;
        const uint8_t* p = ring.Front(n);
        if (p == nullptr) {
            std::this_thread::yield();
            continue;
        }
        const unsigned take = std::min(n, chunk);
        stream.insert(stream.end(), p, p + take);
        ring.FinishSend(take);
        chunk = chunk % 97 + 13;
    }
    for (auto& t : producers) {
        t.join();
    }
    std::map<int32_t, int32_t> next;
    size_t pos = 0;
    while (pos < stream.size()) {
        ASSERT_LE(pos + zelframe::PACKET_HEADER_LEN, stream.size());
        const zelframe::PacketBase h = zelframe::ReadPacketHeader(&stream[pos]);
        ASSERT_EQ(h.extra, next[h.type]) << "producer " << h.type;
        const auto expected = zeltest::MakePacket(static_cast<uint32_t>(h.length), h.type, h.extra);
        ASSERT_LE(pos + expected.size(), stream.size());
        ASSERT_TRUE(
            std::equal(expected.begin(), expected.end(), stream.begin() + static_cast<long>(pos)));
        ++next[h.type];
        pos += expected.size();
    }
    for (int id = 0; id < kProducers; ++id) {
        EXPECT_EQ(next[id], kPerProducer);
    }
}

}  // namespace
