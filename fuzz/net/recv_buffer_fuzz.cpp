// Drives the receive ring with arbitrary bytes, read sizes and drains, and checks it against a
// plain byte queue: same packets out, corrupt lengths (below the header, or the ring's size or
// more) flagged and never complete, every returned pointer inside storage.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "net/PacketBase.h"
#include "net/RecvBuffer.h"

namespace {

/// Consumes the fuzzer's input front to back; zeros once it is used up.
class Input {
public:
    Input(const uint8_t* bytes, size_t count) : data(bytes), size(count) {}
    bool Empty() const { return pos >= size; }
    uint8_t Byte() { return pos < size ? data[pos++] : 0; }
    uint32_t U16() { return Byte() | (static_cast<uint32_t>(Byte()) << 8); }
    /// Up to `n` bytes of payload, returned count in `got`.
    const uint8_t* Take(size_t n, size_t& got) {
        got = n < size - pos ? n : size - pos;
        const uint8_t* p = data + pos;
        pos += got;
        return p;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define Check(cond) CheckAt((cond), __LINE__)

/// The packet state the model predicts for its front.
struct Expect {
    bool bad = false;
    bool complete = false;
    uint32_t length = 0;
};

/// What a ring of `ringSize` bytes holding the model's bytes must say of its front packet.
Expect Predict(const std::deque<uint8_t>& model, uint32_t ringSize) {
    Expect e;
    if (model.size() < zelframe::PACKET_HEADER_LEN) {
        return e;
    }
    uint8_t header[zelframe::PACKET_HEADER_LEN];
    std::copy_n(model.begin(), zelframe::PACKET_HEADER_LEN, header);
    const int32_t length = zelframe::ReadPacketLength(header);
    // A packet as long as the ring can never be buffered whole: the ring refuses it as corrupt.
    e.bad = length < static_cast<int32_t>(zelframe::PACKET_HEADER_LEN) ||
            static_cast<uint32_t>(length) >= ringSize;
    e.complete = !e.bad && static_cast<uint32_t>(length) <= model.size();
    e.length = e.bad ? 0 : static_cast<uint32_t>(length);
    return e;
}

void CheckState(zelframe::CRecvBuffer& ring, const std::deque<uint8_t>& model) {
    {
        std::lock_guard<std::recursive_mutex> lock(ring.GetMutex());
        Check(ring.GetDataLen() == model.size());
        Check(model.size() < ring.GetSize() || ring.GetSize() == 0);
    }
    const Expect e = Predict(model, ring.GetSize());
    Check(ring.HavePacket() == e.complete);
    Check(ring.HasBadHeader() == e.bad);
    Check(ring.IsEmpty() == model.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const unsigned capacity = in.U16() % 1024;
    zelframe::CRecvBuffer ring(capacity);
    const uint8_t* base = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(ring.GetMutex());
        base = ring.GetDataPtrByLen(0);
    }
    std::deque<uint8_t> model;
    while (!in.Empty()) {
        const uint8_t op = in.Byte();
        if (op % 3 != 2) {
            // One socket read: reserve, write some of it, commit.
            const unsigned reserve = in.U16() % (capacity + 16);
            uint8_t* p = ring.OpenForRecv(reserve);
            if (p == nullptr) {
                CheckState(ring, model);
                continue;
            }
            Check(base != nullptr && p >= base && p + reserve <= base + capacity);
            size_t got = 0;
            const uint8_t* bytes = in.Take(in.U16() % (reserve + 1), got);
            std::memcpy(p, bytes, got);
            Check(ring.FinishRecv(static_cast<unsigned>(got)));
            model.insert(model.end(), bytes, bytes + got);
        } else {
            // The main thread takes up to `want` packets.
            const unsigned want = in.Byte();
            for (unsigned i = 0; i < want && ring.HavePacket(); ++i) {
                const Expect e = Predict(model, ring.GetSize());
                Check(e.complete);
                unsigned n = 0;
                uint8_t* p = ring.Front(n);
                Check(p != nullptr && n == e.length);
                const bool inPlace = p >= base && p < base + capacity;
                Check(!inPlace || p + n <= base + capacity);
                Check(std::equal(p, p + n, model.begin()));
                // The caller may rewrite the payload in place (it is deciphered there).
                std::memset(p + zelframe::PACKET_HEADER_LEN, 0x5a, n - zelframe::PACKET_HEADER_LEN);
                ring.PopPacket();
                model.erase(model.begin(), model.begin() + static_cast<long>(n));
            }
        }
        CheckState(ring, model);
    }
    return 0;
}
