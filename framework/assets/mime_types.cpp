/*
 * Maps a path to a content type by the first table extension it ends with, else a generic binary
 * type: "/a.js" gives text/javascript, and "/readme" gives the fallback.
 */
#include "framework/assets/mime_types.hpp"

#include <array>
#include <utility>

namespace fw {

std::string_view mime_type_for_path(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".json", "application/json"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
  }};
  for (const auto& [extension, type] : kTypes) {
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

}  // namespace fw
