#pragma once

// Bounded inflating of one entry, shared by reading and unpacking (not part of the API).

#include <zip.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace engine {
namespace zipdetail {

/// Receives the inflated bytes piece by piece; false stops the read.
using Sink = std::function<bool(const unsigned char* data, size_t size)>;

/// The uncompressed size the archive declares for entry `index`; nothing when unknown.
std::optional<uint64_t> declaredSize(zip* handle, zip_uint64_t index);

/// Whether an entry declaring `size` bytes fits `limit`; logs the refusal with `name`.
bool fits(const char* name, uint64_t size, uint64_t limit, const char* which);

/// Inflates entry `index` into `sink`, counting the bytes: false as soon as they pass
/// `declared` (a lying header), when they end short of it, on a CRC or inflate error, or
/// when the sink refuses.
bool inflateEntry(zip* handle, zip_uint64_t index, uint64_t declared, const Sink& sink);

}  // namespace zipdetail
}  // namespace engine
