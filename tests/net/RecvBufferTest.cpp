// The receive ring: raw socket bytes in, whole packets out, in place or reassembled across the
// wrap; corrupt lengths never complete.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <deque>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/PacketBase.h"
#include "net/RecvBuffer.h"
#include "net/packet_helpers.h"

namespace {

using zelframe::CRecvBuffer;
using zeltest::MakePacket;
using Bytes = std::vector<uint8_t>;

/// 32-bit draws from a seeded generator.
struct Rand {
    std::mt19937 engine;
    uint32_t operator()() { return static_cast<uint32_t>(engine()); }
};

/// One socket read: reserve `reserve` bytes, write `bytes` there and commit them.
void Feed(CRecvBuffer& ring, const Bytes& bytes, unsigned reserve = 0) {
    if (reserve == 0) {
        reserve = static_cast<unsigned>(bytes.size());
    }
    ASSERT_LE(bytes.size(), reserve);
    uint8_t* p = ring.OpenForRecv(reserve);
    ASSERT_NE(p, nullptr) << ring.GetDebugInfo();
    std::copy(bytes.begin(), bytes.end(), p);
    ASSERT_TRUE(ring.FinishRecv(static_cast<unsigned>(bytes.size())));
}

Bytes Slice(const Bytes& b, size_t from, size_t to) {
    return {b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to)};
}

/// The packet Front returns, as bytes (empty when none).
Bytes FrontBytes(CRecvBuffer& ring) {
    unsigned n = 77;
    const uint8_t* p = ring.Front(n);
    if (p == nullptr) {
        EXPECT_EQ(n, 0u);
        return {};
    }
    return {p, p + n};
}

/// The storage base, read from a fresh buffer before anything is buffered.
const uint8_t* Base(CRecvBuffer& ring) {
    std::lock_guard<std::recursive_mutex> lock(ring.GetMutex());
    return ring.GetDataPtrByLen(0);
}

/// Buffers a 40-byte packet plus the first `k` bytes of `next` in a 64-byte ring, pops the
/// 40 bytes, then wraps: the next read lands at offset 0 with `next` straddling the wrap
/// `k` bytes after its start.
void StraddleAt(CRecvBuffer& ring, const Bytes& next, size_t k) {
    Bytes first = MakePacket(40, 9, 9);
    zeltest::Append(first, Slice(next, 0, k));
    Feed(ring, first);
    ASSERT_TRUE(ring.HavePacket());
    ring.PopPacket();
    ASSERT_EQ(ring.GetDebugInfo(), "head=40 tail=" + std::to_string(40 + k) +
                                       " lasttail=0 len=" + std::to_string(k) + " size=64");
}

// A header-only packet completes with its 12th byte, and is handed out in place.
TEST(RecvBufferPacket, TwelveBytePacketCompletesWithItsLastByte) {
    CRecvBuffer ring(64);
    const uint8_t* base = Base(ring);
    const Bytes p = MakePacket(12, 5, 6);
    Feed(ring, Slice(p, 0, 11));
    EXPECT_FALSE(ring.HavePacket());
    EXPECT_FALSE(ring.HasBadHeader());
    EXPECT_EQ(FrontBytes(ring), Bytes{});
    Feed(ring, Slice(p, 11, 12));
    ASSERT_TRUE(ring.HavePacket());
    unsigned n = 0;
    EXPECT_EQ(ring.Front(n), base);
    EXPECT_EQ(n, 12u);
    ring.PopPacket();
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_FALSE(ring.HavePacket());
}

class Straddle : public ::testing::TestWithParam<size_t> {};

// A 20-byte packet split k bytes after its start (k 1..11 splits the header itself) is
// incomplete until its last byte, then returned whole in `linear`, and popped so that head
// lands just behind it at the start of the array.
TEST_P(Straddle, ReassembledAndPoppedToTheLowerPart) {
    const size_t k = GetParam();
    CRecvBuffer ring(64);
    const uint8_t* base = Base(ring);
    const Bytes packet = MakePacket(20, 77, static_cast<int32_t>(k));
    StraddleAt(ring, packet, k);
    EXPECT_FALSE(ring.HavePacket());

    Feed(ring, Slice(packet, k, 19), 30);  // 30 bytes only fit below head: wraps
    EXPECT_EQ(ring.GetDebugInfo(), "head=40 tail=" + std::to_string(19 - k) +
                                       " lasttail=" + std::to_string(40 + k) + " len=19 size=64");
    EXPECT_FALSE(ring.HavePacket());
    EXPECT_FALSE(ring.HasBadHeader());
    EXPECT_EQ(FrontBytes(ring), Bytes{});

    Feed(ring, Slice(packet, 19, 20));
    ASSERT_TRUE(ring.HavePacket());
    unsigned n = 0;
    const uint8_t* p = ring.Front(n);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p < base || p >= base + 64) << "a straddling packet is not contiguous in place";
    EXPECT_EQ(Bytes(p, p + n), packet);
    ring.PopPacket();
    const std::string rest = std::to_string(20 - k);
    EXPECT_EQ(ring.GetDebugInfo(), "head=" + rest + " tail=" + rest + " lasttail=0 len=0 size=64");
}

INSTANTIATE_TEST_SUITE_P(SplitPoints, Straddle, ::testing::Range<size_t>(1, 20));

// Two packets behind a wrap, the first straddling it: Front gives only the first; after the
// pop the second comes in place.
TEST(RecvBufferPacket, StraddlingPacketThenInPlacePacket) {
    CRecvBuffer ring(64);
    const uint8_t* base = Base(ring);
    const Bytes first = MakePacket(20, 1, 1);
    const Bytes second = MakePacket(12, 2, 2);
    StraddleAt(ring, first, 5);
    Bytes lower = Slice(first, 5, 20);
    zeltest::Append(lower, second);
    Feed(ring, lower, 30);
    EXPECT_EQ(FrontBytes(ring), first);
    ring.PopPacket();
    ASSERT_TRUE(ring.HavePacket());
    unsigned n = 0;
    EXPECT_EQ(ring.Front(n), base + 15);
    EXPECT_EQ(n, 12u);
    EXPECT_EQ(Bytes(base + 15, base + 27), second);
    ring.PopPacket();
    EXPECT_TRUE(ring.IsEmpty());
}

// A packet that ends exactly at lasttail sends head and lasttail back to 0.
TEST(RecvBufferPacket, PacketEndingAtLastTailRewinds) {
    CRecvBuffer ring(64);
    const uint8_t* base = Base(ring);
    const Bytes upper = MakePacket(12, 2, 2);
    const Bytes lower = MakePacket(16, 3, 3);
    StraddleAt(ring, upper, 12);  // the whole 12-byte packet sits before the wrap
    Feed(ring, lower, 30);
    EXPECT_EQ(ring.GetDebugInfo(), "head=40 tail=16 lasttail=52 len=28 size=64");
    unsigned n = 0;
    EXPECT_EQ(ring.Front(n), base + 40);  // not straddling: in place
    ring.PopPacket();
    EXPECT_EQ(ring.GetDebugInfo(), "head=0 tail=16 lasttail=0 len=16 size=64");
    EXPECT_EQ(ring.Front(n), base);
    EXPECT_EQ(Bytes(base, base + n), lower);
}

struct BadLengthCase {
    int32_t length;
    size_t split;  // 0: the header lies straight in the buffer; otherwise the wrap offset
};

void PrintTo(const BadLengthCase& c, std::ostream* os) {
    *os << "length " << c.length << " split " << c.split;
}

class BadLength : public ::testing::TestWithParam<BadLengthCase> {};

// A length below 12 (0 and negative included) is flagged, never complete, never handed out
// and never popped, wherever the header lies.
TEST_P(BadLength, FlaggedAndNeverComplete) {
    const BadLengthCase c = GetParam();
    CRecvBuffer ring(64);
    Bytes packet = MakePacket(20, 4, 4);
    zelframe::WritePacketLength(packet.data(), c.length);
    if (c.split == 0) {
        Feed(ring, packet);
    } else {
        StraddleAt(ring, packet, c.split);
        Feed(ring, Slice(packet, c.split, 20), 30);
    }
    const std::string before = ring.GetDebugInfo();
    EXPECT_TRUE(ring.HasBadHeader());
    EXPECT_FALSE(ring.HavePacket());
    EXPECT_EQ(FrontBytes(ring), Bytes{});
    ring.PopPacket();
    EXPECT_EQ(ring.GetDebugInfo(), before);
}

INSTANTIATE_TEST_SUITE_P(Table, BadLength,
                         ::testing::Values(BadLengthCase{0, 0}, BadLengthCase{1, 0},
                                           BadLengthCase{11, 0}, BadLengthCase{-1, 0},
                                           BadLengthCase{INT_MIN, 0}, BadLengthCase{0, 5},
                                           BadLengthCase{11, 11}, BadLengthCase{-12, 3}));

// A length the ring can never hold (its size or more) is a bad header, like one below 12: the
// connection closes at once instead of waiting for the buffer to fill. A length below the size
// is only incomplete.
TEST(RecvBufferPacket, OversizedLengthIsABadHeader) {
    struct Case {
        int32_t length;
        bool bad;
    };
    for (const Case c : {Case{63, false}, Case{64, true}, Case{65, true}, Case{131072, true},
                         Case{INT_MAX, true}}) {
        CRecvBuffer ring(64);
        Bytes packet = MakePacket(40, 4, 4);
        zelframe::WritePacketLength(packet.data(), c.length);
        Feed(ring, packet);
        EXPECT_FALSE(ring.HavePacket()) << c.length;
        EXPECT_EQ(ring.HasBadHeader(), c.bad) << c.length;
        EXPECT_EQ(FrontBytes(ring), Bytes{});
    }
}

// Committing more than the free contiguous room is refused and changes nothing.
TEST(RecvBufferFinishRecv, RefusesToCommitBeyondTheRoom) {
    CRecvBuffer ring(64);
    EXPECT_TRUE(ring.FinishRecv(0));
    EXPECT_FALSE(ring.FinishRecv(64));
    EXPECT_TRUE(ring.FinishRecv(63));
    EXPECT_FALSE(ring.FinishRecv(1));
    EXPECT_EQ(ring.GetDebugInfo(), "head=0 tail=63 lasttail=0 len=63 size=64");
}

/// Engine-like reader: the worker reads up to 1024 bytes per pass, the main thread takes
/// packets; checks each against the expected stream.
class StreamCheck {
public:
    explicit StreamCheck(std::deque<Bytes>& packets) : expected(packets) {}

    /// Takes up to `max` packets; false on a mismatch.
    bool Take(CRecvBuffer& ring, size_t max) {
        for (size_t i = 0; i < max && ring.HavePacket(); ++i) {
            unsigned n = 0;
            const uint8_t* p = ring.Front(n);
            if (p == nullptr || expected.empty() || Bytes(p, p + n) != expected.front()) {
                return false;
            }
            expected.pop_front();
            ring.PopPacket();
        }
        return true;
    }

private:
    std::deque<Bytes>& expected;
};

// Property: a random stream of packets fed in random read sizes, with random draining, comes
// out as exactly the same packets in the same order.
TEST(RecvBufferProperty, RandomStreamRandomReadsSamePacketsOut) {
    constexpr unsigned kSize = 8192;
    constexpr unsigned kRead = 1024;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        Rand rng{std::mt19937(seed)};
        std::deque<Bytes> packets;
        Bytes stream;
        for (int i = 0; i < 600; ++i) {
            // Mostly small packets, some up to the largest that is sure to find room.
            const uint32_t len =
                rng() % 4 == 0 ? 12 + rng() % (kSize - 2 * kRead - 11) : 12 + rng() % 200;
            packets.push_back(MakePacket(len, static_cast<int32_t>(rng()), i));
            zeltest::Append(stream, packets.back());
        }
        std::deque<Bytes> expected = packets;
        StreamCheck check(expected);
        CRecvBuffer ring(kSize);
        size_t sent = 0;
        while (sent < stream.size()) {
            uint8_t* p = ring.OpenForRecv(kRead);
            if (p == nullptr) {
                // No room is only possible while a whole packet waits to be taken.
                ASSERT_TRUE(ring.HavePacket()) << "seed " << seed << " " << ring.GetDebugInfo();
                ASSERT_TRUE(check.Take(ring, 1)) << "seed " << seed;
                continue;
            }
            const size_t n = std::min<size_t>(1 + rng() % kRead, stream.size() - sent);
            std::copy_n(stream.begin() + static_cast<long>(sent), n, p);
            ASSERT_TRUE(ring.FinishRecv(static_cast<unsigned>(n)));
            sent += n;
            ASSERT_FALSE(ring.HasBadHeader());
            ASSERT_TRUE(check.Take(ring, rng() % 4)) << "seed " << seed;
        }
        ASSERT_TRUE(check.Take(ring, SIZE_MAX)) << "seed " << seed;
        EXPECT_TRUE(expected.empty()) << "seed " << seed << ": " << expected.size() << " left";
        EXPECT_TRUE(ring.IsEmpty());
    }
}

// The worker thread reads while the main thread takes packets: all arrive whole, in order.
TEST(RecvBufferThreads, WorkerFeedsWhileMainTakes) {
    constexpr unsigned kSize = 4096;
    std::deque<Bytes> packets;
    Bytes stream;
    Rand rng{std::mt19937(7)};
    for (int i = 0; i < 5000; ++i) {
        packets.push_back(MakePacket(12 + rng() % 300, 1, i));
        zeltest::Append(stream, packets.back());
    }
    CRecvBuffer ring(kSize);
    std::atomic<bool> stop{false};
    std::atomic<bool> committed{true};
    std::thread worker([&ring, &stream, &stop, &committed] {
        size_t sent = 0;
        size_t step = 1;
        while (sent < stream.size() && !stop.load()) {
            uint8_t* p = ring.OpenForRecv(1024);
            if (p == nullptr) {
                std::this_thread::yield();
                continue;
            }
            const size_t n = std::min({step, size_t{1024}, stream.size() - sent});
            std::copy_n(stream.begin() + static_cast<long>(sent), n, p);
            if (!ring.FinishRecv(static_cast<unsigned>(n))) {
                committed.store(false);
                return;
            }
            sent += n;
            step = step % 1024 + 97;
        }
    });
    StreamCheck check(packets);
    bool ok = true;
    while (ok && !packets.empty() && committed.load()) {
        if (!ring.HavePacket()) {
            std::this_thread::yield();
            continue;
        }
        ok = check.Take(ring, 1);
    }
    stop.store(true);
    worker.join();
    EXPECT_TRUE(committed.load());
    EXPECT_TRUE(ok);
    EXPECT_TRUE(packets.empty());
    EXPECT_TRUE(ring.IsEmpty());
}

}  // namespace
