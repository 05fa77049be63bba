// Event delivery: posting events for the main thread, delivering one a frame, the script
// handler registry and the event operations that call the handlers.
#include "net/net_engine.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>

#include "net/NetEncrypt.h"
#include "net/NetLog.h"

namespace zelframe {

void CNetEngine::postEvent(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(eventMutex);
    if (messageOpen) {
        messageLimits[messageSeq % kMessageLimits] = committedBytes.load();
        messageOpen = false;
    }
    msgQueue.PushMsgFun(std::move(fn));
}

void CNetEngine::postMessage() {
    std::lock_guard<std::mutex> lock(eventMutex);
    if (messageOpen) {
        return;
    }
    const uint32_t seq = ++messageSeq;
    messageLimits[seq % kMessageLimits] = kOpenLimit;
    messageOpen = true;
    msgQueue.PushMsgFun([this, seq] { deliverMessages(seq); });
}

void CNetEngine::clearEvents() {
    std::lock_guard<std::mutex> lock(eventMutex);
    msgQueue.ClearMsg();
    messageOpen = false;
}

void CNetEngine::update(float /*dt*/) {
    msgQueue.Run(1);
}

void CNetEngine::registerScriptHandler(int handler, NetEngineHandlerType type) {
    const auto it = handlers.find(type);
    if (it != handlers.end()) {
        const int old = it->second;
        handlers.erase(it);
        if (old != handler && handlerCaller != nullptr) {
            handlerCaller->release(old);
        }
    }
    handlers[type] = handler;
}

void CNetEngine::unregisterScriptHandler(NetEngineHandlerType type) {
    const auto it = handlers.find(type);
    if (it == handlers.end()) {
        return;
    }
    const int old = it->second;
    handlers.erase(it);
    if (handlerCaller != nullptr) {
        handlerCaller->release(old);
    }
}

int CNetEngine::getScriptHandler(NetEngineHandlerType type) const {
    const auto it = handlers.find(type);
    return it == handlers.end() ? -1 : it->second;
}

void CNetEngine::postConnect(bool ok) {
    postEvent([this, ok] { onConnect(ok); });
}

void CNetEngine::callHandler(NetEngineHandlerType type) {
    const int handler = getScriptHandler(type);
    if (handler != -1 && handlerCaller != nullptr) {
        handlerCaller->call(handler);
    }
}

void CNetEngine::onConnect(bool ok) {
    const int handler = getScriptHandler(TYPE_ONCONNECT);
    if (handler != -1 && handlerCaller != nullptr) {
        handlerCaller->call(handler, ok ? 1 : 0);
    }
    NetLog::debug(ok ? "onConnect 1" : "onConnect 0");
}

void CNetEngine::onClose() {
    callHandler(TYPE_ONCLOSE);
    NetLog::debug("onDisconnect");
}

void CNetEngine::onMessage() {
    deliverMessages(0);
}

// What message event `seq` may deliver: the bytes received when a later event sealed it, or,
// while it is the newest event, everything received so far. 0 is never a queued event's seq.
uint64_t CNetEngine::messageLimit(uint32_t seq) {
    std::lock_guard<std::mutex> lock(eventMutex);
    if (seq == 0 || (messageOpen && seq == messageSeq)) {
        return committedBytes.load();
    }
    return messageLimits[seq % kMessageLimits];
}

// Hands the scripts every complete packet within the event's limit, also those that arrive
// while it runs, up to batchBytes in one frame; what is left gets an event of its own.
void CNetEngine::deliverMessages(uint32_t seq) {
    const uint64_t stops = stopCount.load();
    const uint64_t cap = consumedBytes + batchBytes;
    while (recvBuffer.HavePacket()) {
        unsigned n = 0;
        uint8_t* packet = recvBuffer.Front(n);
        if (packet == nullptr || consumedBytes + n > std::min(cap, messageLimit(seq))) {
            break;
        }
        if (encryptEnabled && n != PACKET_HEADER_LEN) {
            NetEncrypt::decrypt(packet + PACKET_HEADER_LEN, packet + PACKET_HEADER_LEN,
                                static_cast<int>(n - PACKET_HEADER_LEN));
        }
        PacketBase header = ReadPacketHeader(packet);
        if (header.type == PACKET_TYPE_HEARTBEAT_REPLY) {
            handleHeartBeat(&header);
        } else {
            const int handler = getScriptHandler(TYPE_ONMESSAGE);
            if (handler != -1 && handlerCaller != nullptr) {
                handlerCaller->call(handler, reinterpret_cast<const char*>(packet),
                                    static_cast<int>(n), static_cast<int>(n));
            }
        }
        if (stopCount.load() != stops) {
            return;  // the handler stopped (or restarted) the connection: the batch ends here
        }
        recvBuffer.PopPacket();
        consumedBytes += n;
        if (recvPaused.load()) {
            wakeWorker();  // room again: the worker reads on
        }
    }
    {
        std::lock_guard<std::mutex> lock(eventMutex);
        if (messageOpen && seq == messageSeq) {
            messageOpen = false;
        }
    }
    // Complete packets the worker saw while this event was open wait for no further read.
    if (seq != 0 && recvBuffer.HavePacket()) {
        postMessage();
    }
    // Good packets may have stood in front of a corrupt header that the worker cannot see.
    if (recvBuffer.HasBadHeader()) {
        close();
    }
}

void CNetEngine::onNetLower() {
    callHandler(TYPE_ONNETLOWER);
    NetLog::debug("onNetLower");
}

void CNetEngine::onNetClose() {
    callHandler(TYPE_ONNETCLOSE);
    NetLog::debug("onNetClose");
}

void CNetEngine::onNotify(int code) {
    const int handler = getScriptHandler(TYPE_ONNOTIFY);
    if (handler != -1 && handlerCaller != nullptr) {
        handlerCaller->call(handler, code, state.load());
    }
}

}  // namespace zelframe
