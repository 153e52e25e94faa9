#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

// VELMOR_URL when it is valid UTF-8 and an absolute http or https URL, else the service's https
// origin. Anything else (empty, relative, another scheme) counts as unset: the start page would
// otherwise resolve it against itself and reload itself for ever. Read anew at every call.
std::string base_url();

// VELMOR_URL when it is set but not used by base_url, so that start-up can say so.
std::optional<std::string> ignored_velmor_url();

bool is_valid_utf8(std::string_view text);

}  // namespace velmor
