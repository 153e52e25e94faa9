/*
 * Turns a link of a configured scheme, given on the command line of a start, into an application
 * event. initialize reads the schemes once and checks this process's own arguments, and
 * on_second_start checks the arguments handed over later. record_and_emit stores each link as the
 * current one and emits it, or holds it until listen installs the first handler and flushes the
 * held links. mutex_ guards the current link, the listening flag and the held list.
 */
#include "framework/components/deep_link.hpp"

#include <nlohmann/json.hpp>

#include "framework/acl/framework_manifests.hpp"
#include "framework/ipc/page_scripts.hpp"
#include "framework/url/url.hpp"

namespace fw {
namespace {

// The schemes of one protocol entry: {"schemes": ["velmor", ...]}.
void add_schemes(const nlohmann::json& protocol, std::vector<std::string>& schemes) {
  // Wrong shapes are skipped silently: a non-object, a missing or non-array "schemes", and
  // non-string items.
  if (!protocol.is_object()) return;
  auto found = protocol.find("schemes");
  if (found == protocol.end() || !found->is_array()) return;
  for (const auto& scheme : *found) {
    if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
  }
}

std::vector<std::string> configured_schemes(const AppConfig& config) {
  std::vector<std::string> schemes;
  const nlohmann::json* settings = config.plugin_settings("deep-link");
  if (!settings || !settings->is_object()) return schemes;
  auto desktop = settings->find("desktop");
  if (desktop == settings->end()) return schemes;
  // Accepts one protocol object or a list of them; schemes are gathered in order, duplicates kept.
  if (desktop->is_array()) {
    for (const auto& protocol : *desktop) add_schemes(protocol, schemes);
  } else {
    add_schemes(*desktop, schemes);
  }
  return schemes;
}

}  // namespace

DeepLinkComponent::DeepLinkComponent(std::vector<std::string> arguments)
    : arguments_(std::move(arguments)) {}

std::optional<std::string> DeepLinkComponent::link_of(const std::vector<std::string>& arguments,
                                                      const std::vector<std::string>& schemes) {
  // Exactly the program path and the link: "prog --flag link" gives nothing.
  if (arguments.size() != 2) return std::nullopt;
  auto url = url::Url::parse(arguments[1]);
  if (!url) return std::nullopt;
  // The parser lower-cases the scheme, as schemes are compared without case.
  for (const auto& scheme : schemes) {
    // Compared exactly with each configured string; the answer is the parser's serialization, not
    // the raw argument.
    if (url->scheme() == scheme) return std::string(url->href());
  }
  return std::nullopt;
}

DeepLinkComponent* DeepLinkComponent::of(const App& app) {
  return dynamic_cast<DeepLinkComponent*>(app.component("deep-link"));
}

Result<> DeepLinkComponent::initialize(App& app) {
  schemes_ = configured_schemes(app.config());
  // schemes_ must be filled here before any second start, since on_second_start does not read the
  // configuration.
  if (auto link = link_of(arguments_, schemes_)) record_and_emit(app, *link);
  return {};
}

void DeepLinkComponent::on_second_start(App& app, const std::vector<std::string>& arguments,
                                        const std::string& /*working_directory*/) {
  if (auto link = link_of(arguments, schemes_)) record_and_emit(app, *link);
}

void DeepLinkComponent::record_and_emit(App& app, const std::string& link) {
  {
    std::lock_guard lock(mutex_);
    // Set even when the link is held, so get_current sees it before anyone listens.
    current_ = link;
    // Until the program listens (its setup runs after the components start, and a second start
    // may be handed over before that) a link is held, not emitted to nobody.
    if (!listening_) {
      held_links_.push_back(link);
      return;
    }
  }
  app.emit(std::string(DEEP_LINK_EVENT), nlohmann::json::array({link}).dump());
}

void DeepLinkComponent::listen(App& app, AppEventHandler handler) {
  app.listen(std::string(DEEP_LINK_EVENT), std::move(handler));
  std::vector<std::string> held;
  {
    std::lock_guard lock(mutex_);
    listening_ = true;
    // Swapping out the list and setting the flag under one lock means each link is either held and
    // flushed here or emitted directly, never both and never neither.
    held = std::exchange(held_links_, {});
  }
  for (const auto& link : held) {
    app.emit(std::string(DEEP_LINK_EVENT), nlohmann::json::array({link}).dump());
  }
}

std::vector<ipc::Command> DeepLinkComponent::commands() {
  using ipc::command;
  using ipc::Runs;
  return {
      command("get_current", Runs::UiThread,
              [this](App&) -> nlohmann::json {
                std::lock_guard lock(mutex_);
                if (!current_) return nullptr;
                return nlohmann::json::array({*current_});
              }),
  };
}

std::optional<std::string> DeepLinkComponent::page_script() const {
  return ipc::component_page_script(name());
}

const acl::ManifestData* DeepLinkComponent::manifest() const {
  return acl::find_framework_manifest(name());
}

}  // namespace fw
