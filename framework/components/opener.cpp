/*
 * Opens URIs and desktop applications through GIO and offers pages an open_url command. The
 * launching is done by an injected UriLauncher and EntryLauncher; the GIO-backed defaults are
 * defined here. OpenerComponent checks a URI with is_sendable before passing it on. The page
 * command also needs the URL to pass the permission table's opener scopes: any matching deny
 * refuses it, and at least one matching allow is required.
 */
#include "framework/components/opener.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "framework/acl/framework_manifests.hpp"
#include "framework/acl/permission_table.hpp"
#include "framework/app/app.hpp"
#include "framework/core/log.hpp"
#include "framework/ipc/page_scripts.hpp"
#include "framework/url/glob.hpp"

namespace fw {
namespace {

constexpr std::string_view kOpenUrlKey = "plugin:opener|open_url";

// Takes ownership of `error` and frees it. The error's message is preferred; the fallback is used
// when GIO gave no error or no message.
Result<> from_gerror(GError* error, std::string fallback) {
  std::string message = error && error->message ? error->message : std::move(fallback);
  if (error) g_error_free(error);
  return fail(std::move(message));
}

bool is_sendable(std::string_view uri) {
  // An embedded NUL would cut the string short once it is passed as a C string, and GIO expects
  // UTF-8, so both are refused, as is an empty string.
  return !uri.empty() && uri.find('\0') == std::string_view::npos &&
         g_utf8_validate(uri.data(), static_cast<gssize>(uri.size()), nullptr);
}

// The "url" glob of one scope entry matches `url`.
bool scope_entry_matches(const nlohmann::json& entry, std::string_view url) {
  if (!entry.is_object()) return false;
  auto field = entry.find("url");
  if (field == entry.end() || !field->is_string()) return false;
  // A glob that does not compile matches nothing instead of failing the call.
  auto glob = url::Glob::compile(field->get_ref<const std::string&>());
  return glob && glob->matches(url);
}

// The opener's URL scope: what its grants and the component as a whole allow and deny. The
// call does not carry which grants matched it, so every grant of the command counts; with no
// scope granted anywhere, nothing is allowed.
bool url_in_scope(const App& app, std::string_view url) {
  const auto& table = app.context().permissions;
  // Without a permission table, no URL is in scope.
  if (!table) return false;
  std::vector<const acl::ScopeValues*> scopes;
  if (auto global = table->global_scopes().find("opener"); global != table->global_scopes().end()) {
    scopes.push_back(&global->second);
  }
  if (auto grants = table->allowed_commands().find(kOpenUrlKey);
      grants != table->allowed_commands().end()) {
    for (const auto& grant : grants->second) {
      // A grant without a scope id adds nothing, and a scope id missing from command_scopes is
      // skipped.
      if (!grant.scope_id) continue;
      if (auto scope = table->command_scopes().find(*grant.scope_id);
          scope != table->command_scopes().end()) {
        scopes.push_back(&scope->second);
      }
    }
  }
  bool allowed = false;
  for (const auto* scope : scopes) {
    for (const auto& entry : scope->deny) {
      // A deny in any scope ends the check at once, even if another scope allows the URL. Example:
      // a URL allowed by the global scope but denied by a granted scope is refused; a URL that no
      // scope allows is refused too.
      if (scope_entry_matches(entry, url)) return false;
    }
    for (const auto& entry : scope->allow) allowed = allowed || scope_entry_matches(entry, url);
  }
  return allowed;
}

}  // namespace

UriLauncher default_uri_launcher() {
  return [](const std::string& uri) -> Result<> {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
    return from_gerror(error, "no application opens " + uri);
  };
}

EntryLauncher default_entry_launcher() {
  // Ids are tried in order. Ids with no installed entry are collected for the error, and the first
  // installed one is launched. If that launch fails, its error is returned and later ids are not
  // tried.
  return [](std::span<const std::string_view> desktop_ids) -> Result<> {
    std::string tried;
    for (auto id : desktop_ids) {
      GDesktopAppInfo* info = g_desktop_app_info_new(std::string(id).c_str());
      if (!info) {
        tried += (tried.empty() ? "" : ", ") + std::string(id);
        continue;
      }
      GError* error = nullptr;
      const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
      // The reference is released whether or not the launch succeeded.
      g_object_unref(info);
      if (launched) return {};
      return from_gerror(error, "starting " + std::string(id) + " failed");
    }
    // An empty id list also ends here, with an empty list of names.
    return fail("none of these applications is installed: " + tried);
  };
}

OpenerComponent::OpenerComponent(UriLauncher open_uri, EntryLauncher launch_entry)
    : open_uri_(std::move(open_uri)), launch_entry_(std::move(launch_entry)) {}

Result<> OpenerComponent::open_url(const std::string& uri) const {
  if (!is_sendable(uri)) return fail("not a URI that can be opened");
  return open_uri_(uri);
}

void OpenerComponent::open_detached(App& app, std::string uri) const {
  // The task keeps `this`; a failure is only logged, because the caller does not wait for the
  // result.
  app.async().spawn([this, uri = std::move(uri)] {
    log::warn_on_failure(open_url(uri), "opening a link outside the program");
  });
}

Result<> OpenerComponent::launch_first_installed(
    std::span<const std::string_view> desktop_ids) const {
  return launch_entry_(desktop_ids);
}

OpenerComponent* OpenerComponent::of(App& app) {
  // Null when app.component returns nothing, or returns a component of another type under that
  // name.
  return dynamic_cast<OpenerComponent*>(app.component("opener"));
}

std::vector<ipc::Command> OpenerComponent::commands() {
  using ipc::command;
  using ipc::Runs;
  return {
      command("open_url", Runs::Task, {"url"},
              [this](App& app, std::string url) -> ipc::CommandReply {
                // The scope check applies only to this page command; native calls to open_url and
                // open_detached skip it.
                if (!url_in_scope(app, url)) {
                  return std::unexpected("the opener's scope allows no such URL: " + url);
                }
                auto opened = open_url(url);
                if (!opened) return std::unexpected(opened.error().message);
                return nullptr;
              }),
  };
}

std::optional<std::string> OpenerComponent::page_script() const {
  return ipc::component_page_script(name());
}

const acl::ManifestData* OpenerComponent::manifest() const {
  return acl::find_framework_manifest(name());
}

}  // namespace fw
