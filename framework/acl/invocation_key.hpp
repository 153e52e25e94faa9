#pragma once
// The per-run key every page's call must carry: a page the framework did not load
// cannot know it.

#include <string>
#include <string_view>

#include "framework/core/result.hpp"

namespace fw::acl {

// 128 bits from the kernel's cryptographic random source, as 32 lowercase hex digits.
Result<std::string> make_invocation_key();

// Only the whole key, byte for byte, matches; a run without a key matches nothing.
bool invocation_key_matches(std::string_view expected, std::string_view received);

}  // namespace fw::acl
