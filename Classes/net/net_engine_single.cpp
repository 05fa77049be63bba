// Single-player mode: the local server's per-frame step and the packets to and from it.
#include "net/net_engine.h"

#include <string>

namespace zelframe {

void CNetEngine::SingleRunOnce(float /*dt*/) {
    if (singleMode.load() && singleGame != nullptr) {
        singleGame->runOnce();
    }
}

bool CNetEngine::Send_sg(const char* packet, int len) {
    singleGameSend(packet, len, true);
    return true;
}

bool CNetEngine::StopSingleGame() {
    return singleGame != nullptr && singleGame->stop();
}

// The local server gets its own copy with the length field stamped; packets to it are never
// enciphered.
bool CNetEngine::singleGameSend(const char* packet, int len, bool request) {
    if (singleGame == nullptr || len < 0 || (packet == nullptr && len > 0)) {
        return false;
    }
    std::string copy(packet != nullptr ? packet : "", static_cast<size_t>(len));
    if (len >= static_cast<int>(PACKET_LENGTH_OFFSET + 4)) {
        WritePacketLength(reinterpret_cast<uint8_t*>(&copy[0]), len);
    }
    const unsigned n = static_cast<unsigned>(len);
    return request ? singleGame->req(copy.data(), n) : singleGame->sendToSrv(copy.data(), n);
}

void CNetEngine::onSingleGameMessage(const char* data, int len) {
    const int handler = getScriptHandler(TYPE_ONMESSAGE);
    if (handler == -1 || handlerCaller == nullptr || len < 0 || (data == nullptr && len > 0)) {
        return;
    }
    handlerCaller->call(handler, data != nullptr ? data : "", len, len);
}

}  // namespace zelframe
