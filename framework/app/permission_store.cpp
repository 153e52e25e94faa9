/*
 * Keeps per-origin allow or deny decisions in memory, loaded from the JSON file on first use and
 * rewritten whole on every change. read_file keeps only what makes sense: serialized origins, the
 * four named kinds, and the strings allow or deny. load_once fills the table a single time under
 * the mutex. decision looks a decision up, and set validates, edits and writes while still holding
 * that lock.
 */
#include "framework/app/permission_store.hpp"

#include <nlohmann/json.hpp>

#include "framework/core/file_io.hpp"

namespace fw {
namespace {

using nlohmann::json;

constexpr std::string_view kAllow = "allow";
constexpr std::string_view kDeny = "deny";

bool known_kind(std::string_view name) {
  // Other is left out of this list, so an entry named "other" in the file is dropped rather than
  // stored.
  for (auto kind : {PermissionKind::Microphone, PermissionKind::Camera, PermissionKind::Geolocation,
                    PermissionKind::Notifications}) {
    if (permission_kind_name(kind) == name) return true;
  }
  return false;
}

// "scheme://host[:port]" with nothing after the host: what an origin serializes to.
bool is_serialized_origin(std::string_view origin) {
  const auto separator = origin.find("://");
  if (separator == std::string_view::npos || separator == 0) return false;
  const std::string_view rest = origin.substr(separator + 3);
  return !rest.empty() && rest.find_first_of("/?#@ \t\r\n") == std::string_view::npos;
}

}  // namespace

std::string_view permission_kind_name(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::Microphone:
      return "microphone";
    case PermissionKind::Camera:
      return "camera";
    case PermissionKind::Geolocation:
      return "geolocation";
    case PermissionKind::Notifications:
      return "notifications";
    case PermissionKind::Other:
      break;
  }
  // Reached for Other and for any value outside the listed enumerators.
  return "other";
}

PermissionStore::PermissionStore(std::optional<std::filesystem::path> path)
    : path_(std::move(path)) {}

std::map<std::string, std::map<std::string, std::string>> PermissionStore::read_file(
    const std::filesystem::path& path) {
  std::map<std::string, std::map<std::string, std::string>> decisions;
  auto content = read_whole_file(path, PERMISSION_STORE_MAX_BYTES);
  if (!content) return decisions;
  // Parsing without exceptions yields a discarded value on malformed JSON; that value is not an
  // object, so it reads as no decisions.
  const json document = json::parse(*content, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return decisions;
  for (const auto& [origin, kinds] : document.items()) {
    if (!is_serialized_origin(origin) || !kinds.is_object()) continue;
    for (const auto& [kind, state] : kinds.items()) {
      if (!known_kind(kind) || !state.is_string()) continue;
      const auto& text = state.get_ref<const std::string&>();
      if (text == kAllow || text == kDeny) decisions[origin][kind] = text;
    }
  }
  return decisions;
}

void PermissionStore::load_once() {
  if (loaded_) return;
  loaded_ = true;
  if (!path_) return;
  remove_stale_temporaries(*path_);
  for (auto& [origin, kinds] : read_file(*path_)) decisions_.emplace(origin, std::move(kinds));
}

std::optional<PermissionResponse> PermissionStore::decision(std::string_view origin,
                                                            PermissionKind kind) {
  std::lock_guard lock(mutex_);
  load_once();
  // The transparent comparator lets a string_view find an origin without a copy. The inner map is
  // not transparent, hence the std::string built below.
  auto found = decisions_.find(origin);
  if (found == decisions_.end()) return std::nullopt;
  auto state = found->second.find(std::string(permission_kind_name(kind)));
  if (state == found->second.end()) return std::nullopt;
  // Only "allow" and "deny" ever enter the table, so anything other than allow here is deny.
  return state->second == kAllow ? PermissionResponse::Allow : PermissionResponse::Deny;
}

Result<> PermissionStore::set(std::string_view origin, PermissionKind kind,
                              PermissionResponse state) {
  if (!is_serialized_origin(origin)) {
    return fail("not an origin: \"" + std::string(origin) + "\"");
  }
  // Other has no stored name that read_file would accept, so it is refused rather than written.
  if (kind == PermissionKind::Other) return fail("this kind of permission cannot be stored");
  // Held through the write, so that two writers cannot put an older table over a newer one.
  std::lock_guard lock(mutex_);
  load_once();
  std::string text;
  {
    const std::string name(permission_kind_name(kind));
    if (state == PermissionResponse::Default) {
      if (auto found = decisions_.find(origin); found != decisions_.end()) {
        found->second.erase(name);
        // An origin left with no kinds is removed, so the file keeps no empty objects.
        if (found->second.empty()) decisions_.erase(found);
      }
    } else {
      decisions_[std::string(origin)][name] = state == PermissionResponse::Allow ? kAllow : kDeny;
    }
    json document = json::object();
    for (const auto& [o, kinds] : decisions_) document[o] = kinds;
    text = document.dump(2);
  }
  if (!path_) return {};
  // Something that is not a file where the store belongs (an empty directory left by someone
  // else) is taken away so the store can be written; anything else there stays and the write
  // fails.
  std::error_code ignored;
  if (std::filesystem::is_directory(*path_, ignored)) std::filesystem::remove(*path_, ignored);
  return write_file_atomically(*path_, text);
}

}  // namespace fw
