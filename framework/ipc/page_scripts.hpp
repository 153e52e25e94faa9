#pragma once
// The scripts the framework injects into every frame: the page API first, then one script per
// component that attaches the component's operations to it.

#include <string>
#include <string_view>
#include <vector>

namespace fw::ipc {

// The page API, then the scripts of the launch-at-login, deep-link, global-shortcut,
// notification, opener, process, updater and window-state components, in this order.
std::vector<std::string> global_page_scripts();

// The scripts as one window's pages get them: this run's invocation key and the window's label
// written into the page API.
std::vector<std::string> scripts_for_window(const std::vector<std::string>& scripts,
                                            std::string_view invocation_key,
                                            std::string_view window_label);

}  // namespace fw::ipc
