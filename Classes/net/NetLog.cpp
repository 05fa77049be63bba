// The network engine's diagnostic lines and where they go.
#include "net/NetLog.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace zelframe {
namespace {

// A function-local static is built on first use, so logging from another file's static initializer
// finds it ready.
std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

NetLog::Sink& sinkSlot() {
    static NetLog::Sink sink;
    return sink;
}

std::atomic<bool> g_enabled{false};

void emit(const char* prefix, const char* text, size_t len) {
    if (!g_enabled.load(std::memory_order_acquire)) {
        return;
    }
    std::string line(prefix);
    line.append(text, len);
    // Held across the call so that setSink never destroys a sink that is running.
    std::lock_guard<std::mutex> lock(sinkMutex());
    // The sink may have been cleared between the flag check and the lock, and calling an empty
    // std::function would throw.
    if (sinkSlot()) {
        sinkSlot()(line);
    }
}

}  // namespace

void NetLog::setSink(Sink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    g_enabled.store(static_cast<bool>(sink), std::memory_order_release);
    sinkSlot() = std::move(sink);
}

bool NetLog::enabled() {
    return g_enabled.load(std::memory_order_acquire);
}

void NetLog::debug(const std::string& text) {
    emit("[NET DEBUG] ", text.data(), text.size());
}

void NetLog::error(const std::string& text) {
    emit("[NET ERROR] ", text.data(), text.size());
}

void NetLog::debug(const char* text) {
    emit("[NET DEBUG] ", text, std::strlen(text));
}

void NetLog::error(const char* text) {
    emit("[NET ERROR] ", text, std::strlen(text));
}

}  // namespace zelframe
