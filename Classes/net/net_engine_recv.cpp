// The receive path on the network worker: socket reads into the receive buffer, the message
// event they post, and the pause while the buffer is full.
#include "net/net_engine.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

#include "net/NetLog.h"

namespace zelframe {

// Worker, ioMutex held: reading resumes once the main thread has made room, and a stream whose
// front packet can never complete in the full buffer is dropped.
void CNetEngine::checkReceiveRoom() {
    if (!recvPaused.load()) {
        return;
    }
    if (recvBuffer.OpenForRecv(kRecvChunk) != nullptr) {
        recvPaused.store(false);
    } else if (!recvBuffer.HavePacket()) {
        close();
    }
}

void CNetEngine::handleRecv() {
    while (state.load() == Connected) {
        uint8_t* room = recvBuffer.OpenForRecv(kRecvChunk);
        if (room == nullptr) {
            if (!recvBuffer.HavePacket()) {
                // Full, and the packet at the front is still not whole: it never will be.
                close();
                break;
            }
            recvPaused.store(true);
            // The main thread may have made room before it could see the pause.
            if (recvBuffer.OpenForRecv(kRecvChunk) == nullptr) {
                break;
            }
            recvPaused.store(false);
            continue;
        }
        const ssize_t got = ::recv(sock.load(), room, kRecvChunk, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                NetLog::error("recv_count == -1");
                close();
            }
            break;
        }
        if (got == 0) {
            close();
            break;
        }
        recvBuffer.FinishRecv(static_cast<unsigned>(got));
        committedBytes.fetch_add(static_cast<uint64_t>(got));
        if (recvBuffer.HavePacket()) {
            postMessage();  // nothing when one is pending; a later close comes behind it
        } else if (recvBuffer.HasBadHeader()) {
            // The stream is lost; the packets before the bad header were delivered already.
            close();
            break;
        }
    }
}

}  // namespace zelframe
