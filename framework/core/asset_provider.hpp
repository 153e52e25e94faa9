#pragma once
// How the framework reaches the application's embedded files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fw {

struct CspHash {
  enum class Kind { Script, Style };
  Kind kind;
  std::string source;  // 'sha256-<base64>'
  bool operator==(const CspHash&) const = default;
};

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  virtual void setup() {}
  // The decompressed content, in a buffer of the caller's; nothing when the path is not a key
  // or its stored stream does not decode.
  virtual std::optional<std::vector<uint8_t>> get(std::string_view path) const = 0;
  // Every entry as (path, stored bytes), in table order.
  virtual std::vector<std::pair<std::string_view, std::basic_string_view<uint8_t>>> iter() const = 0;
  virtual std::vector<CspHash> csp_hashes(std::string_view path) const = 0;
};

}  // namespace fw
