/*
 * Checks how app_config_dir and app_local_data_dir build per-application folders from HOME,
 * XDG_CONFIG_HOME and XDG_DATA_HOME. An Environment object sets the three variables for one case
 * and restores the earlier values when it goes out of scope, so each table row runs against
 * exactly the values it lists.
 */
#include "framework/core/paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace fw {
namespace {

// Sets (or, with none, removes) the variables for one test and puts the old values back.
class Environment {
 public:
  // Each set call records a variable's old value before changing it, so the destructor can restore
  // all three.
  Environment(std::optional<std::string> home, std::optional<std::string> config,
              std::optional<std::string> data) {
    set("HOME", home);
    set("XDG_CONFIG_HOME", config);
    set("XDG_DATA_HOME", data);
  }
  // Variables that were unset before the test are removed again, not set to an empty string.
  ~Environment() {
    for (auto& [name, value] : saved_) value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }

 private:
  void set(const char* name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name);
    // The old value is copied at once, because the pointer getenv returns may not stay valid once
    // setenv changes the variable.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// The three inputs use nullopt for an unset variable; the two expectations use nullopt for "no
// directory".
struct PathCase {
  const char* what;
  std::optional<std::string> home, config, data;
  std::optional<std::string> config_dir, data_dir;
};

TEST(AppDirectories, FollowTheXdgVariablesElseHome) {
  // An absolute XDG value is used with the identifier appended. An empty or relative one falls
  // back to HOME/.config or HOME/.local/share. A relative HOME counts as no home, and with no
  // usable XDG value either the result is none.
  const PathCase cases[] = {
      {"XDG variables win", "/home/u", "/xdg/config", "/xdg/data", "/xdg/config/org.example.app",
       "/xdg/data/org.example.app"},
      {"home fallback", "/home/u", std::nullopt, std::nullopt, "/home/u/.config/org.example.app",
       "/home/u/.local/share/org.example.app"},
      {"empty XDG values are unset", "/home/u", "", "", "/home/u/.config/org.example.app",
       "/home/u/.local/share/org.example.app"},
      {"relative XDG values are ignored", "/home/u", "xdg/config", "./data",
       "/home/u/.config/org.example.app", "/home/u/.local/share/org.example.app"},
      {"XDG without a home", std::nullopt, "/xdg/config", "/xdg/data",
       "/xdg/config/org.example.app", "/xdg/data/org.example.app"},
      {"no home at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"a relative home is no home", "home/u", std::nullopt, std::nullopt, std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    // Created inside the loop, so each row's variables are restored before the next row sets its
    // own.
    Environment environment(c.home, c.config, c.data);
    auto config = app_config_dir("org.example.app");
    auto data = app_local_data_dir("org.example.app");
    // Paths are compared as strings so that a failing row prints readable values next to its
    // description.
    EXPECT_EQ(config ? std::optional(config->string()) : std::nullopt, c.config_dir) << c.what;
    EXPECT_EQ(data ? std::optional(data->string()) : std::nullopt, c.data_dir) << c.what;
  }
}

TEST(AppDirectories, AnEmptyIdentifierHasNoDirectory) {
  Environment environment("/home/u", "/xdg/config", "/xdg/data");
  EXPECT_EQ(app_config_dir(""), std::nullopt) << "would be the whole configuration folder";
  EXPECT_EQ(app_local_data_dir(""), std::nullopt);
}

}  // namespace
}  // namespace fw
