#pragma once
#include <string>
#include <string_view>

namespace velmor {

// VELMOR_URL when set to valid UTF-8 (even empty), else the service's https origin. Read anew
// at every call.
std::string base_url();

bool is_valid_utf8(std::string_view text);

}  // namespace velmor
