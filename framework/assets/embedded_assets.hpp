#pragma once
// The application's files compiled into the program, Brotli-compressed. The table is static data
// written by the build (cmake/EmbedAssets.cmake): nothing is built or parsed at start.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/core/asset_provider.hpp"

namespace fw {

struct EmbeddedFile {
  std::string_view path;  // "/" + the path under the front-end directory
  std::span<const uint8_t> compressed;
};

struct EmbeddedHash {
  CspHash::Kind kind;
  std::string_view source;
};

struct EmbeddedPageHashes {
  std::string_view path;
  std::span<const EmbeddedHash> hashes;
};

// `assets` and `html_hashes` are sorted by path (byte order), so a lookup is a binary search.
struct EmbeddedAssetTable {
  std::span<const EmbeddedFile> assets;
  std::span<const EmbeddedHash> global_hashes;  // apply to every HTML file
  std::span<const EmbeddedPageHashes> html_hashes;
};

class EmbeddedAssets : public AssetProvider {
 public:
  explicit EmbeddedAssets(const EmbeddedAssetTable& table) : table_(table) {}

  // Decompresses anew on every call; a cut or corrupt stream gives nothing.
  std::optional<std::vector<uint8_t>> get(std::string_view path) const override;
  std::vector<std::pair<std::string_view, std::basic_string_view<uint8_t>>> iter() const override;
  // The global hashes, then the ones of `path`.
  std::vector<CspHash> csp_hashes(std::string_view path) const override;

 private:
  EmbeddedAssetTable table_;
};

}  // namespace fw
