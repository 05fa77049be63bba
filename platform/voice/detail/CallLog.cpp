// The record of calls made on a simulated voice engine.
#include "voice/detail/CallLog.h"

#include <charconv>
#include <cstdio>
#include <deque>
#include <mutex>

namespace voice::detail {

namespace {

// Turns engine calls into text and keeps them in one process-wide list. A CallText starts with the
// operation's name, gathers arguments through chained appenders that all end in argument(), and
// record() stores the finished line. The list and its mutex are function-local statics, built on
// first use, and each access to the list here takes the mutex first.
std::mutex& logMutex() {
    static std::mutex mutex;
    return mutex;
}

// Callers must hold logMutex() for as long as they use the returned reference.
std::deque<std::string>& logEntries() {
    static std::deque<std::string> entries;
    return entries;
}

std::string quoted(const char* value) {
    std::string out = "\"";
    for (const char* p = value; *p != '\0'; ++p) {
        // Without the unsigned cast, bytes from 0x80 up could be negative and be taken for control
        // characters; as it is, UTF-8 text passes through unchanged.
        const auto c = static_cast<unsigned char>(*p);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace

CallText::CallText(const char* operation) : head(operation) {}

CallText& CallText::argument(const std::string& value) {
    // Empty args means no argument yet. This holds because even an empty text adds two quote
    // characters.
    if (!args.empty()) {
        args += ", ";
    }
    args += value;
    return *this;
}

CallText& CallText::text(const char* value) {
    return argument(value == nullptr ? std::string("null") : quoted(value));
}

CallText& CallText::number(long long value) {
    return argument(std::to_string(value));
}

CallText& CallText::unsignedNumber(unsigned long long value) {
    return argument(std::to_string(value));
}

CallText& CallText::real(double value) {
    char buffer[64];
    // to_chars writes no terminator, so the string is cut at result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return argument(std::string(buffer, result.ptr));
}

CallText& CallText::flag(bool value) {
    return argument(value ? "true" : "false");
}

CallText& CallText::pointer(const void* pointer, const char* name) {
    return argument(pointer == nullptr ? "null" : name);
}

std::string CallText::str() const {
    return head + "(" + args + ")";
}

void CallText::record() const {
    std::string line = str();
    std::lock_guard<std::mutex> lock(logMutex());
    // A game talks to the voice engine for as long as it runs: the log keeps the latest calls.
    std::deque<std::string>& entries = logEntries();
    // Dropping one entry before adding one holds the size at the limit: 1000, 999, 1000.
    if (entries.size() >= kCallLogLimit) {
        entries.pop_front();
    }
    entries.push_back(std::move(line));
}

std::vector<std::string> callLogEntries() {
    std::lock_guard<std::mutex> lock(logMutex());
    return {logEntries().begin(), logEntries().end()};
}

void clearCallLogEntries() {
    std::lock_guard<std::mutex> lock(logMutex());
    logEntries().clear();
}

}  // namespace voice::detail
