// The text helpers of DES to hexadecimal: padding, big-endian blocks and hex digits.
#include "crypto/DesText.h"

#include <cstring>

namespace zelframe {

std::string PadLeft(const char* text, int width, char fill) {
    const size_t field = width > 0 ? static_cast<size_t>(width) : 0;
    if (text == nullptr) {
        text = "";
    }
    const size_t length = std::strlen(text);
    if (length >= field) {
        // For "12345" and width 3 this starts at 5 - 3 = 2 and gives "345".
        return std::string(text + (length - field), field);
    }
    std::string padded(field - length, fill);
    padded.append(text, length);
    return padded;
}

uint64_t Chat8ToUInt64(const char* bytes) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        // Through unsigned char, so bytes of 0x80 and above do not sign-extend into others.
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

void UInt64ToHexStr(uint64_t value, char* out) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int i = 15; i >= 0; --i) {
        // The lowest four bits come first, so 0x2F puts 'f' at 15 and '2' at 14.
        out[i] = kDigits[value & 0xFu];
        value >>= 4;
    }
}

}  // namespace zelframe
