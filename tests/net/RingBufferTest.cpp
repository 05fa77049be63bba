// Reservation rules, Pop and the diagnostic text of the ring shared by both buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/PacketBase.h"
#include "net/RecvBuffer.h"
#include "net/RingBuffer.h"
#include "net/SendBuffer.h"
#include "net/packet_helpers.h"

namespace {

using zelframe::CSendBuffer;

/// One setup step: push `n` bytes, or consume `n` sent bytes.
struct Step {
    enum Kind { kPush, kSend } kind;
    unsigned n;
};

// One row of the table: build a ring of size bytes, run the setup steps, reserve n bytes, then
// check the offset returned and the state left behind.
struct ReserveCase {
    // Becomes the suffix of the generated test's name, so it has to be unique in the table and use
    // only characters googletest accepts there, such as letters and digits.
    const char* name;
    unsigned size;
    std::vector<Step> setup;
    unsigned n;
    int offset;  // -1: the reservation fails
    // Exact GetDebugInfo text after the reservation. Failing rows carry it too, which proves that
    // a refused reservation moves no offset.
    const char* after;
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReserveCase; without it a failure would dump the struct as raw bytes.
void PrintTo(const ReserveCase& c, std::ostream* os) {
    *os << c.name;
}

class Reservation : public ::testing::TestWithParam<ReserveCase> {};

// Each reservation lands at the offset the layout rules give, or fails, and leaves the offsets
// as expected.
TEST_P(Reservation, LandsWhereTheLayoutAllows) {
    const ReserveCase& c = GetParam();
    CSendBuffer ring(c.size);
    // Held for the whole case, while raw pointers into the ring are in use. The mutex is
    // recursive, so a ring call that locks it again on this thread does not deadlock.
    std::lock_guard<std::recursive_mutex> lock(ring.GetMutex());
    // Taken before the setup steps: a zero-byte reservation on a fresh ring gives the start of the
    // storage, the origin for the offset check below.
    uint8_t* const base = ring.GetDataPtrByLen(0);
    ASSERT_NE(base, nullptr);
    // Filler only, as long as the ring and so enough for each push. Push takes its count from the
    // argument, so these bytes need not form packets.
    const std::vector<uint8_t> bytes(c.size, 0xab);
    for (const Step& s : c.setup) {
        if (s.kind == Step::kPush) {
            ASSERT_TRUE(ring.Push(bytes.data(), s.n)) << ring.GetDebugInfo();
        } else {
            // Consumes from head, and at most the contiguous run there, so a step meant to cross
            // the wrap would need two sends.
            ring.FinishSend(s.n);
        }
    }
    uint8_t* p = ring.GetDataPtrByLen(c.n);
    if (c.offset < 0) {
        EXPECT_EQ(p, nullptr);
    } else {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p - base, c.offset);
    }
    // A reservation alone adds nothing to len or tail, but a wrap takes effect at once: in
    // WrapsOnceHeadBeyondN tail goes from 12 to 0 and lasttail becomes 12 while len stays 7.
    EXPECT_EQ(ring.GetDebugInfo(), c.after);
}

// P and S keep the rows short: {P(12), S(8), P(4)} in a 16-byte ring leaves head=8 tail=4
// lasttail=12, as the last push finds no room behind 12 and wraps.
constexpr Step P(unsigned n) {
    return {Step::kPush, n};
}
constexpr Step S(unsigned n) {
    return {Step::kSend, n};
}

// The bounds are strict. Unwrapped, n goes behind tail if n < size - tail, else to offset 0 if n <
// head; once wrapped, it needs n < head - tail. With size 16 and tail 12, 4 < 4 fails, so 4 bytes
// wrap when head is 5 but are refused when head is 4.
INSTANTIATE_TEST_SUITE_P(
    Table, Reservation,
    ::testing::Values(
        ReserveCase{"SizeMinusOneFitsEmpty",
                    32768,
                    {},
                    32767,
                    0,
                    "head=0 tail=0 lasttail=0 len=0 size=32768"},
        ReserveCase{"SizeFails", 32768, {}, 32768, -1, "head=0 tail=0 lasttail=0 len=0 size=32768"},
        ReserveCase{
            "AboveSizeFails", 32768, {}, 40000, -1, "head=0 tail=0 lasttail=0 len=0 size=32768"},
        ReserveCase{"HeadAtZeroFitsBehindTail",
                    16,
                    {P(10)},
                    5,
                    10,
                    "head=0 tail=10 lasttail=0 len=10 size=16"},
        ReserveCase{"HeadAtZeroKeepsLastByteFree",
                    16,
                    {P(10)},
                    6,
                    -1,
                    "head=0 tail=10 lasttail=0 len=10 size=16"},
        ReserveCase{
            "HeadAtZeroNeverWraps", 16, {P(12)}, 4, -1, "head=0 tail=12 lasttail=0 len=12 size=16"},
        ReserveCase{"WrapsOnceHeadBeyondN",
                    16,
                    {P(12), S(5)},
                    4,
                    0,
                    "head=5 tail=0 lasttail=12 len=7 size=16"},
        ReserveCase{"WrapWouldReachHead",
                    16,
                    {P(12), S(4)},
                    4,
                    -1,
                    "head=4 tail=12 lasttail=0 len=8 size=16"},
        ReserveCase{"StraightFitsBehindTail",
                    16,
                    {P(8), S(3)},
                    7,
                    8,
                    "head=3 tail=8 lasttail=0 len=5 size=16"},
        ReserveCase{"StraightKeepsLastByteFree",
                    16,
                    {P(8), S(3)},
                    8,
                    -1,
                    "head=3 tail=8 lasttail=0 len=5 size=16"},
        ReserveCase{"EmptyWithOffsetsRewinds",
                    16,
                    {P(10), S(10)},
                    12,
                    0,
                    "head=0 tail=0 lasttail=0 len=0 size=16"},
        ReserveCase{"WrappedFitsBelowHead",
                    16,
                    {P(12), S(8), P(4)},
                    3,
                    4,
                    "head=8 tail=4 lasttail=12 len=8 size=16"},
        ReserveCase{"WrappedWouldReachHead",
                    16,
                    {P(12), S(8), P(4)},
                    4,
                    -1,
                    "head=8 tail=4 lasttail=12 len=8 size=16"}),
    [](const ::testing::TestParamInfo<ReserveCase>& param) {
        return std::string(param.param.name);
    });

// A new buffer of either kind reports all offsets 0 and its size in the fixed format.
TEST(RingBufferDebugInfo, NewBufferInFixedFormat) {
    // Many tests compare this text whole, so changing a label, the order or the spacing breaks
    // them as well.
    const char* expected = "head=0 tail=0 lasttail=0 len=0 size=32768";
    EXPECT_EQ(zelframe::CRingBuffer(32768).GetDebugInfo(), expected);
    EXPECT_EQ(CSendBuffer(32768).GetDebugInfo(), expected);
    EXPECT_EQ(zelframe::CRecvBuffer(32768).GetDebugInfo(), expected);
    EXPECT_TRUE(CSendBuffer(32768).IsEmpty());
}

// Pop drops one whole packet and rewinds when the packet ended at the wrap point.
TEST(RingBufferPop, DropsWholePacketsAndRewindsAtLastTail) {
    CSendBuffer ring(64);
    const auto a = zeltest::MakePacket(30, 1, 1);
    const auto b = zeltest::MakePacket(20, 2, 2);
    const auto c = zeltest::MakePacket(25, 3, 3);
    ASSERT_TRUE(ring.Push(a.data(), 30));
    ASSERT_TRUE(ring.Push(b.data(), 20));
    // The step comes from the length field in the packet's own header: head moves by 30 and len
    // drops from 50 to 20.
    ring.Pop();
    EXPECT_EQ(ring.GetDebugInfo(), "head=30 tail=50 lasttail=0 len=20 size=64");
    ASSERT_TRUE(ring.Push(c.data(), 25));  // wraps: 25 does not fit behind 50
    EXPECT_EQ(ring.GetDebugInfo(), "head=30 tail=25 lasttail=50 len=45 size=64");
    // Head moves 30 + 20 = 50, which equals lasttail, so both return to 0 and the wrapped packet
    // is next.
    ring.Pop();
    EXPECT_EQ(ring.GetDebugInfo(), "head=0 tail=25 lasttail=0 len=25 size=64");
    ring.Pop();
    EXPECT_TRUE(ring.IsEmpty());
    ring.Pop();  // empty: nothing
    // Popping the last packet leaves head and tail at 25; the ring is empty because len is 0, not
    // because the offsets are 0.
    EXPECT_EQ(ring.GetDebugInfo(), "head=25 tail=25 lasttail=0 len=0 size=64");
}

// A length field that would not advance or would run past the buffered run is left alone.
TEST(RingBufferPop, IgnoresLengthsThatDoNotFitTheRun) {
    // 0, 11 and -1 are below the 12-byte header; 41 is one more than the 40 bytes buffered.
    for (int32_t bad : {0, 11, -1, 41}) {
        CSendBuffer ring(64);
        auto p = zeltest::MakePacket(40, 1, 1);
        zelframe::WritePacketLength(p.data(), bad);
        // Push copies by its count argument and accepts the packet despite the bad length field;
        // only Pop acts on that field.
        ASSERT_TRUE(ring.Push(p.data(), 40));
        ring.Pop();
        EXPECT_EQ(ring.GetDebugInfo(), "head=0 tail=40 lasttail=0 len=40 size=64") << bad;
    }
}

// Reset rewinds every offset.
TEST(RingBufferReset, RewindsAllOffsets) {
    // The steps before Reset leave head=8 tail=4 lasttail=12 len=8, so each value except size is
    // nonzero and a forgotten one would show.
    CSendBuffer ring(16);
    const std::vector<uint8_t> bytes(16, 1);
    ASSERT_TRUE(ring.Push(bytes.data(), 12));
    ring.FinishSend(8);
    ASSERT_TRUE(ring.Push(bytes.data(), 4));
    ring.Reset();
    EXPECT_EQ(ring.GetDebugInfo(), "head=0 tail=0 lasttail=0 len=0 size=16");
}

// Header fields are little-endian whatever the host's alignment.
TEST(PacketHeader, LittleEndianAtAnyAlignment) {
    // One spare byte lets the 12-byte header start at bytes + 1, where its 32-bit fields are
    // misaligned if the array itself is aligned.
    uint8_t bytes[13] = {};
    zelframe::PacketBase h;
    h.type = 21102;
    h.length = -2;
    h.extra = 0x01020304;
    zelframe::WritePacketHeader(bytes + 1, h);
    // Type, length and extra take four bytes each, lowest byte first: 21102 is 0x526e, giving 6e
    // 52 00 00, and -2 is 0xfffffffe, giving fe ff ff ff.
    const uint8_t expected[12] = {0x6e, 0x52, 0, 0, 0xfe, 0xff, 0xff, 0xff, 4, 3, 2, 1};
    EXPECT_EQ(0, std::memcmp(bytes + 1, expected, 12));
    const zelframe::PacketBase back = zelframe::ReadPacketHeader(bytes + 1);
    EXPECT_EQ(back.type, 21102);
    EXPECT_EQ(back.length, -2);
    EXPECT_EQ(back.extra, 0x01020304);
    // Takes the start of the header, not the address of the length field, and keeps the sign, so a
    // negative length stays recognisable.
    EXPECT_EQ(zelframe::ReadPacketLength(bytes + 1), -2);
}

}  // namespace
