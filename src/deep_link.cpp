#include "src/deep_link.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "config/constants.hpp"
#include "framework/components/deep_link.hpp"
#include "src/base_url.hpp"
#include "src/main_window.hpp"

namespace velmor {
namespace {

constexpr size_t kMaxQueryValueBytes = 128;

bool is_ascii_alphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string_view without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

}  // namespace

bool is_allowed_query_pair(std::string_view key, std::string_view value) {
  if (key != "code" && key != "error") return false;
  if (value.empty() || value.size() > kMaxQueryValueBytes) return false;
  for (char c : value) {
    if (!is_ascii_alphanumeric(c) && c != '-' && c != '_') return false;
  }
  return true;
}

bool is_valid_route(std::string_view route) {
  for (char c : route) {
    if (!is_ascii_alphanumeric(c) && c != '-' && c != '/' && c != '_') return false;
  }
  return true;
}

std::vector<std::string> deep_link_query_pairs(const fw::url::FormPairs& pairs) {
  std::vector<std::string> kept;
  for (const auto& [key, value] : pairs) {
    if (is_allowed_query_pair(key, value)) kept.push_back(key + "=" + value);
  }
  return kept;
}

std::optional<std::string> deep_link_route(const fw::url::Url& url) {
  if (url.scheme() != DEEP_LINK_SCHEME) return std::nullopt;
  // Host and path as the URL holds them (the path percent-encoded), without trailing slashes.
  // User, password, port, query and fragment take no part.
  std::string route(url.hostname());
  route += url.pathname();
  route = std::string(without_trailing_slashes(route));

  // Administrative pages never open from a link; not through a hostless link either, whose
  // route keeps the path's leading slash ("velmor:///admin" would open <base>//admin, which
  // servers that merge slashes answer with the admin page).
  const std::string_view unrooted =
      std::string_view(route).substr(std::min(route.find_first_not_of('/'), route.size()));
  if (unrooted == "admin" || unrooted.starts_with("admin/")) return std::nullopt;

  // The sign-in return keeps only short plain `code` and `error` values, and goes to the
  // desktop sign-in page.
  if (route == "auth/google") {
    auto kept = deep_link_query_pairs(fw::url::parse_form_urlencoded(url.query().value_or("")));
    if (kept.empty()) return std::nullopt;
    std::string joined;
    for (const auto& pair : kept) {
      if (!joined.empty()) joined += "&";
      joined += pair;
    }
    return "auth/desktop?" + joined;
  }

  if (route.empty() || route.find("..") != std::string::npos || !is_valid_route(route)) {
    return std::nullopt;
  }
  return route;
}

void handle_deep_link(fw::App& app, const fw::url::Url& url) {
  auto route = deep_link_route(url);
  if (!route) return;
  if (auto window = app.get_window(MAIN_WINDOW_LABEL)) {
    std::string base(without_trailing_slashes(base_url()));
    if (auto address = fw::url::Url::parse(base + "/" + *route)) {
      (void)window->navigate(address->href());  // a failed navigation leaves the page as it is
    }
  }
  show_main_window(app);
}

void handle_deep_link_urls(fw::App& app, std::string_view payload) {
  // All or nothing: one element that is not a URL string voids the whole event.
  auto links = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (!links.is_array()) return;
  std::vector<fw::url::Url> urls;
  urls.reserve(links.size());
  for (const auto& link : links) {
    if (!link.is_string()) return;
    auto url = fw::url::Url::parse(link.get_ref<const std::string&>());
    if (!url) return;
    urls.push_back(std::move(*url));
  }
  for (const auto& url : urls) handle_deep_link(app, url);
}

void HandleDeepLinkUrls::operator()(std::string_view payload) const& {
  if (app_) handle_deep_link_urls(*app_, payload);
}

void HandleDeepLinkUrls::operator()(std::string_view payload) && {
  if (app_) handle_deep_link_urls(*app_, payload);
  app_ = nullptr;
}

void on_second_instance(fw::App& app, const std::vector<std::string>& /*arguments*/,
                        const std::string& /*working_directory*/) {
  show_main_window(app);
}

void listen_for_deep_links(fw::App& app) {
  auto* component = fw::DeepLinkComponent::of(app);
  if (!component) return;
  component->listen(
      app, [listener = HandleDeepLinkUrls(app)](const std::string& payload) { listener(payload); });
}

}  // namespace velmor
