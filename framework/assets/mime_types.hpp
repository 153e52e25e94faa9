#pragma once
// The content type of a local page, by the extension of its path.

#include <string_view>

namespace fw {

// Extensions are matched case-sensitively, as paths are; unknown ones are
// "application/octet-stream".
std::string_view mime_type_for_path(std::string_view path);

}  // namespace fw
