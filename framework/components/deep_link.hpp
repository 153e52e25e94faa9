#pragma once
// Links of the program's own URL schemes. The schemes come from the configuration's "deep-link"
// settings ({"desktop": {"schemes": [...]}}, or a list of such protocols). A start whose one
// argument after the program path is such a link, the first start's own or a later one handed
// over by the single-instance component, becomes the application event "deep-link://new-url"
// with the links as a JSON array of strings. Registering the schemes with the desktop is the
// installation's business, never the running program's.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app/app.hpp"
#include "framework/app/component.hpp"

namespace fw {

inline constexpr std::string_view DEEP_LINK_EVENT = "deep-link://new-url";

class DeepLinkComponent final : public Component {
 public:
  // `arguments` are this process's own, program path first.
  explicit DeepLinkComponent(std::vector<std::string> arguments);

  std::string_view name() const override { return "deep-link"; }
  // "get_current": the links of the last start that brought one, else null. The program's
  // access table grants it to no page.
  std::vector<ipc::Command> commands() override;
  std::optional<std::string> page_script() const override;
  const acl::ManifestData* manifest() const override;
  Result<> initialize(App& app) override;
  void on_second_start(App& app, const std::vector<std::string>& arguments,
                       const std::string& working_directory) override;

  // Listens for the component's event. The links that came before the first listener (the
  // one this process was started with, those of second starts handed over while it was still
  // starting) are emitted once, in order, right after it is in place.
  void listen(App& app, AppEventHandler handler);

  // The link of an argument list: exactly one argument after the program path, parsing as a
  // URL whose scheme is one of `schemes`; its serialization.
  static std::optional<std::string> link_of(const std::vector<std::string>& arguments,
                                            const std::vector<std::string>& schemes);
  // The component as the application registered it; null without it.
  static DeepLinkComponent* of(const App& app);

  const std::vector<std::string>& schemes() const { return schemes_; }

 private:
  void record_and_emit(App& app, const std::string& link);

  std::vector<std::string> arguments_;
  std::vector<std::string> schemes_;
  std::mutex mutex_;
  std::optional<std::string> current_;
  bool listening_ = false;
  std::vector<std::string> held_links_;
};

}  // namespace fw
