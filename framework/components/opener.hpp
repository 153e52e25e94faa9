#pragma once
// Opens URLs and URIs with the system's default handler (GIO), and installed applications by
// their desktop entries. An opening that nothing handles is an error with a readable
// description. Opening may wait on the session bus or on the handler's start, so it never runs
// on the UI thread: the page command runs as a task, and the program's own openings from UI
// callbacks go through open_detached.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "framework/app/component.hpp"

namespace fw {

// Hands `uri` to the default handler of its scheme or content type.
using UriLauncher = std::function<Result<>(const std::string& uri)>;
// Starts the first of the desktop entries (by desktop file id) that is installed.
using EntryLauncher = std::function<Result<>(std::span<const std::string_view> desktop_ids)>;

UriLauncher default_uri_launcher();
EntryLauncher default_entry_launcher();

class OpenerComponent final : public Component {
 public:
  explicit OpenerComponent(UriLauncher open_uri = default_uri_launcher(),
                           EntryLauncher launch_entry = default_entry_launcher());

  std::string_view name() const override { return "opener"; }
  // "open_url" {url}: opens a URL that the opener's URL scope allows for the calling page.
  std::vector<ipc::Command> commands() override;
  std::optional<std::string> page_script() const override;
  const acl::ManifestData* manifest() const override;

  // Waits until the handler was started or refused: call it off the UI thread. A URI with a
  // NUL byte or invalid UTF-8 is refused before it reaches the system.
  Result<> open_url(const std::string& uri) const;
  // open_url on the asynchronous runtime; its error is logged and dropped.
  void open_detached(App& app, std::string uri) const;
  // Waits like open_url.
  Result<> launch_first_installed(std::span<const std::string_view> desktop_ids) const;

  // The registered opener; null when the application has none.
  static OpenerComponent* of(App& app);

 private:
  UriLauncher open_uri_;
  EntryLauncher launch_entry_;
};

}  // namespace fw
