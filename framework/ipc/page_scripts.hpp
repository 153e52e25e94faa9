#pragma once
// The scripts the framework injects into every frame: the page API first, then the script of
// each registered component that attaches the component's operations to it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw::ipc {

// The page API: invoke, page events, the current window and the application.
std::string page_api_script();

// The page script of a component by its name ("autostart", "deep-link", "global-shortcut",
// "notification", "opener", "process", "updater", "window-state"), from which the component
// takes its own; none for another name.
std::optional<std::string> component_page_script(std::string_view component);

// The scripts as one window's pages get them: this run's invocation key and the window's label
// written into the page API.
std::vector<std::string> scripts_for_window(const std::vector<std::string>& scripts,
                                            std::string_view invocation_key,
                                            std::string_view window_label);

}  // namespace fw::ipc
