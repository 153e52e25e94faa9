/*
 * Replies for three UI commands that hand work to the system: opening a link in the system opener,
 * opening the microphone privacy settings, and granting media permission again on the main window.
 * Each failure becomes an error text that rejects the page's call.
 */
#include "src/commands/link_commands.hpp"

#include "config/constants.hpp"
#include "framework/app/app.hpp"
#include "framework/components/opener.hpp"
#include "framework/url/url.hpp"
#include "src/web_policy.hpp"

namespace velmor {

namespace {

constexpr std::string_view kNoOpener = "the system opener is not available";

}  // namespace

fw::ipc::CommandReply open_external_reply(fw::App& app, const std::string& url) {
  auto parsed = fw::url::Url::parse(url);
  if (!parsed) return std::unexpected(std::string(INVALID_LINK_ERROR));
  // A link that parses but has another scheme, such as file:, is refused here before any opener is
  // looked up.
  if (parsed->scheme() != "http" && parsed->scheme() != "https") {
    return std::unexpected(std::string(ONLY_HTTP_ERROR));
  }
  auto* opener = fw::OpenerComponent::of(app);
  if (!opener) return std::unexpected(std::string(kNoOpener));
  // Passes the parser's serialised href, not the raw text the page sent.
  auto opened = opener->open_url(std::string(parsed->href()));
  if (!opened) return std::unexpected(opened.error().message);
  return nullptr;
}

fw::ipc::CommandReply open_mic_privacy_reply(fw::App& app) {
  auto* opener = fw::OpenerComponent::of(app);
  if (!opener) return std::unexpected(std::string(kNoOpener));
  // The opener tries the entries of `MIC_SETTINGS_ENTRIES` and launches the first one installed.
  auto opened = opener->launch_first_installed(MIC_SETTINGS_ENTRIES);
  if (!opened) return std::unexpected(opened.error().message);
  return nullptr;
}

bool reset_media_permission_reply(fw::App& app) {
  // Without a main window nothing is granted, and the reply is false.
  if (!app.get_window(MAIN_WINDOW_LABEL)) return false;
  // The grant reports nothing: true does not say that it took effect.
  grant_media_permission(app);
  return true;
}

}  // namespace velmor
