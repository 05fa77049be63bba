#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace voice::detail {

/// Builds the text of one recorded call, `name(arg, arg, ...)`, and records it.
class CallText {
public:
    /// Starts the text of a call to `operation`.
    explicit CallText(const char* operation);

    /// Appends a text argument (a JSON string literal, or null).
    CallText& text(const char* value);
    /// Appends a signed integer.
    CallText& number(long long value);
    /// Appends an unsigned integer.
    CallText& unsignedNumber(unsigned long long value);
    /// Appends a double in its shortest exact form.
    CallText& real(double value);
    /// Appends true or false.
    CallText& flag(bool value);
    /// Appends `name` when `pointer` is set, null when not.
    CallText& pointer(const void* pointer, const char* name);

    /// The finished text.
    std::string str() const;
    /// Appends the finished text to the process-wide log.
    void record() const;

private:
    CallText& argument(const std::string& value);

    std::string head;
    std::string args;
};

/// How many calls the log keeps: older ones are dropped as new ones come.
constexpr std::size_t kCallLogLimit = 1000;

/// The process-wide call log: the latest kCallLogLimit calls, oldest first.
std::vector<std::string> callLogEntries();
/// Empties the process-wide call log.
void clearCallLogEntries();

}  // namespace voice::detail
