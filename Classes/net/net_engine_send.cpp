// The send path: Send stamps, enciphers and queues a packet; the network worker writes the
// queue to the socket.
#include "net/net_engine.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "net/NetEncrypt.h"
#include "net/NetLog.h"
#include "net/Utf8ToGb2312.h"

namespace zelframe {
namespace {

// The two texts with Chinese words travel in GBK, converted once from their UTF-8 source.
const std::string& tooLongText() {
    static const std::string text =
        Utf8ToGb2312::convert("[NetEngine::Send]发送失败，发送长度超过缓冲区长度 data_len=");
    return text;
}

const std::string& bufferFullText() {
    static const std::string text =
        Utf8ToGb2312::convert("[NetEngine::Send]发送失败，发送缓冲区满; ");
    return text;
}

}  // namespace

bool CNetEngine::Send(const char* packet, int len) {
    if (singleMode.load()) {
        singleGameSend(packet, len, false);
        return true;  // whatever the local server answers
    }
    return sendToServer(packet, len);
}

bool CNetEngine::sendToServer(const char* packet, int len) {
    if (state.load() != Connected) {
        return false;
    }
    if (len < 1) {
        return true;
    }
    if (packet == nullptr || len < static_cast<int>(PACKET_HEADER_LEN)) {
        return false;  // shorter than the header: nothing to stamp, nothing queued
    }
    if (static_cast<unsigned>(len) >= sendBuffer.GetSize()) {
        NetLog::error(tooLongText() + std::to_string(len));
        return false;
    }
    bool pushed = false;
    {
        std::lock_guard<std::mutex> lock(stageMutex);
        if (!cryptBuffer) {
            return false;
        }
        uint8_t* staged = cryptBuffer.get();
        const auto* in = reinterpret_cast<const uint8_t*>(packet);
        std::memcpy(staged, in, PACKET_HEADER_LEN);
        WritePacketLength(staged, len);
        const int payload = len - static_cast<int>(PACKET_HEADER_LEN);
        if (payload > 0) {
            if (encryptEnabled) {
                NetEncrypt::encrypt(in + PACKET_HEADER_LEN, staged + PACKET_HEADER_LEN, payload);
            } else {
                std::memcpy(staged + PACKET_HEADER_LEN, in + PACKET_HEADER_LEN,
                            static_cast<size_t>(payload));
            }
        }
        pushed = sendBuffer.Push(staged, static_cast<unsigned>(len));
    }
    if (!pushed) {
        // Back-pressure, not a broken link: everything accepted before still leaves.
        NetLog::error(bufferFullText() + sendBuffer.GetDebugInfo());
        return false;
    }
    queuedBytes.fetch_add(static_cast<uint64_t>(len));
    wakeWorker();
    return true;
}

void CNetEngine::handleSend() {
    while (state.load() == Connected) {
        unsigned n = 0;
        const uint8_t* run = sendBuffer.Front(n);
        if (run == nullptr || n == 0) {
            return;
        }
        const ssize_t sent = ::send(sock.load(), run, n, MSG_NOSIGNAL);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (sent <= 0) {
            NetLog::error("send_count == 0");
            close();
            return;
        }
        sendBuffer.FinishSend(static_cast<unsigned>(sent));
    }
}

}  // namespace zelframe
