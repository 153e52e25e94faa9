/*
 * Serves the build's compressed asset table. Lookups binary-search the path-sorted entries. get
 * decodes a file's Brotli bytes again on every call, iter lists the stored compressed bytes
 * without decoding them, and csp_hashes joins the global hashes with a page's own.
 */
#include "framework/assets/embedded_assets.hpp"

#include <algorithm>

#include "framework/assets/brotli_decode.hpp"

namespace fw {

namespace {

// Binary search over a table sorted by path; exact, case-sensitive comparison.
template <class Entry>
const Entry* find_by_path(std::span<const Entry> table, std::string_view path) {
  // Requires the table to be sorted by the same byte-wise order that string_view's < uses;
  // otherwise lower_bound can miss an entry that is present.
  const auto it =
      std::lower_bound(table.begin(), table.end(), path,
                       [](const Entry& entry, std::string_view key) { return entry.path < key; });
  if (it == table.end() || it->path != path) return nullptr;
  return &*it;
}

void append_hashes(std::vector<CspHash>& out, std::span<const EmbeddedHash> hashes) {
  for (const EmbeddedHash& hash : hashes)
    out.push_back(CspHash{hash.kind, std::string(hash.source)});
}

}  // namespace

std::optional<std::vector<uint8_t>> EmbeddedAssets::get(std::string_view path) const {
  const EmbeddedFile* file = find_by_path(table_.assets, path);
  if (file == nullptr) return std::nullopt;
  // A file that is found but fails to decode also yields nothing, the same as a missing path.
  return brotli_decompress(file->compressed);
}

std::vector<std::pair<std::string_view, std::basic_string_view<uint8_t>>> EmbeddedAssets::iter()
    const {
  std::vector<std::pair<std::string_view, std::basic_string_view<uint8_t>>> entries;
  entries.reserve(table_.assets.size());
  for (const EmbeddedFile& file : table_.assets) {
    entries.emplace_back(
        file.path, std::basic_string_view<uint8_t>(file.compressed.data(), file.compressed.size()));
  }
  return entries;
}

std::vector<CspHash> EmbeddedAssets::csp_hashes(std::string_view path) const {
  std::vector<CspHash> hashes;
  // Global hashes come first, then the page's own; a path with no entry gets only the global ones.
  append_hashes(hashes, table_.global_hashes);
  if (const EmbeddedPageHashes* page = find_by_path(table_.html_hashes, path)) {
    append_hashes(hashes, page->hashes);
  }
  return hashes;
}

}  // namespace fw
