#pragma once
#include <string>
#include <string_view>

namespace velmor {

// The main window's initialization script: hands every page the base URL and tells it that the
// window has no system frame.
std::string initialization_script(std::string_view base_url);

// `text` as a double-quoted script string literal.
std::string quoted_script_literal(std::string_view text);

}  // namespace velmor
