#pragma once
// Decoding one whole Brotli stream (RFC 7932).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace fw {

// The decoded bytes, in a buffer that starts at the stream's length and grows as needed. Nothing
// when the stream is cut short, corrupt, or followed by stray bytes.
std::optional<std::vector<uint8_t>> brotli_decompress(std::span<const uint8_t> stream);

}  // namespace fw
