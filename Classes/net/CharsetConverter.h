#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace zelframe {

/// Common body of the charset converter classes: converts a text once, at construction, and
/// keeps the zero-terminated result for the object's life.
class CharsetConverter {
public:
    /// Size of the buffer inside every converter object.
    static constexpr size_t kOwnBufferSize = 1024;

    /// Charsets of one class and its room factor (output room per input byte).
    struct Rule {
        const char* from;
        const char* to;
        size_t factor;
    };

    virtual ~CharsetConverter();
    CharsetConverter(const CharsetConverter&) = delete;
    CharsetConverter& operator=(const CharsetConverter&) = delete;

    /// The converted text; null when the object was made from a null string.
    const char* text() const { return converted; }

    /// True when the text lives in the object's own buffer rather than an allocated one.
    bool usesOwnBuffer() const { return converted == buffer; }

    /// Bytes of the buffer holding the text: kOwnBufferSize, the allocated size, or 0 for null.
    size_t bufferSize() const;

    /// Converter objects alive in the process (lets tests watch who frees them).
    static size_t liveCount();

protected:
    /// Converts text by the rule into the own or an allocated buffer (null text: nothing).
    CharsetConverter(const Rule& rule, const char* text);

    /// Converts text by the rule into a string (up to the output's first zero byte).
    static std::string convertText(const Rule& rule, const char* text);

private:
    // Counts the object from the moment it exists, also when the constructor throws.
    struct Live {
        Live();
        ~Live();
        Live(const Live&) = delete;
        Live& operator=(const Live&) = delete;
    };

    Live live;
    char* converted = nullptr;
    char buffer[kOwnBufferSize] = {};
    std::unique_ptr<char[]> allocated;
    size_t allocatedSize = 0;
};

}  // namespace zelframe
