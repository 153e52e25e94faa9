#pragma once
// Nonces for the inline scripts of local pages. A page marks a script with
// nonce="__FW_NONCE__"; every serve replaces each placeholder with a fresh random number.

#include <cstdint>
#include <string_view>
#include <vector>

namespace fw {

inline constexpr std::string_view kCspNoncePlaceholder = "__FW_NONCE__";

// Replaces every placeholder in `page`, left to right, each with a nonce of its own written in
// decimal; returns the nonces in that order.
std::vector<uint64_t> fill_nonce_placeholders(std::vector<uint8_t>& page);

}  // namespace fw
