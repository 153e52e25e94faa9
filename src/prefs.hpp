#pragma once
// The shell's one preference: whether closing the main window hides it in the tray.

namespace velmor {

struct Prefs {
  bool closeToTray = true;
  bool operator==(const Prefs&) const = default;
};

}  // namespace velmor
