#pragma once
// The hash source that admits one inline script or style under a content security policy.

#include <optional>
#include <string>
#include <string_view>

namespace fw::tools {

// "'sha256-" + base64(SHA-256(text)) + "'" (53 characters); nothing when the digest fails.
std::optional<std::string> csp_sha256_source(std::string_view text);

}  // namespace fw::tools
