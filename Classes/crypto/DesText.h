#pragma once

#include <cstdint>
#include <string>

namespace zelframe {

/// `text` right-aligned in a field of exactly `width` characters filled with `fill`; a longer
/// text keeps its last `width` characters. A null text counts as empty, a negative width as 0.
std::string PadLeft(const char* text, int width, char fill);

/// The 8 bytes at `bytes` as a 64-bit value, first byte most significant.
uint64_t Chat8ToUInt64(const char* bytes);

/// Writes the 16 lowercase hexadecimal digits of `value`, most significant first, to `out`
/// (no terminating zero).
void UInt64ToHexStr(uint64_t value, char* out);

}  // namespace zelframe
