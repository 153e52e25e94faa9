#pragma once
// One system notification titled "Velmor"; the outcome is ignored.

#include <string>

namespace fw {
class App;
}

namespace velmor {

void show_notification(fw::App& app, const std::string& body);

}  // namespace velmor
