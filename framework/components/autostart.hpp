#pragma once
// Launch at login: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<identifier>.desktop, that
// starts this program with the arguments the application chose. The desktop session reads it at
// login; the page turns it on and off through the component's commands.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app/component.hpp"

namespace fw {

// An entry is a few hundred bytes; a larger file in its place is not read.
inline constexpr size_t AUTOSTART_ENTRY_MAX_BYTES = 64 * 1024;

// One argument of a desktop entry's Exec key: quoted when it holds a character the key reserves,
// then escaped as a string value, so a desktop session parses it back to exactly `argument`.
std::string desktop_exec_argument(std::string_view argument);

// The whole entry: an application named `name` that runs `program` with `arguments`. An error
// when `program` is not absolute or a text is not UTF-8 (a desktop session would not run it).
Result<std::string> autostart_entry(std::string_view name, const std::filesystem::path& program,
                                    const std::vector<std::string>& arguments);

// Whether `content` is a desktop entry (its first group "[Desktop Entry]" with an Exec key) that
// the session starts: not marked Hidden=true.
bool autostart_entry_starts(std::string_view content);

// $XDG_CONFIG_HOME/autostart/<identifier>.desktop (or under ~/.config); none without either.
std::optional<std::filesystem::path> autostart_entry_path(std::string_view identifier);

class AutostartComponent final : public Component {
 public:
  // `program` is what the entry starts; by default the running executable.
  explicit AutostartComponent(std::vector<std::string> arguments,
                              std::optional<std::filesystem::path> program = std::nullopt);

  std::string_view name() const override { return "autostart"; }
  // "enable", "disable" and "is_enabled"; failures answer the platform's error text.
  std::vector<ipc::Command> commands() override;
  std::optional<std::string> page_script() const override;
  const acl::ManifestData* manifest() const override;

  // Writes the entry whole and renames it into place, over whatever entry was there.
  Result<> enable(const App& app) const;
  // Removes the entry; nothing to remove is success.
  Result<> disable(const App& app) const;
  Result<bool> is_enabled(const App& app) const;

 private:
  std::vector<std::string> arguments_;
  std::optional<std::filesystem::path> program_;
};

}  // namespace fw
