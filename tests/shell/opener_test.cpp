// The opener against the real GIO: default handlers and desktop entries come from a private
// XDG data and configuration directory, so the machine's own applications play no part.

#include "framework/components/opener.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "src/commands/link_commands.hpp"
#include "test_app.hpp"

namespace velmor {
namespace {

namespace fs = std::filesystem;

// A program that appends its first argument to `record`.
fs::path recorder(const fs::path& dir, const fs::path& record) {
  fs::create_directories(dir);
  const fs::path script = dir / "record";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

void desktop_entry(const fs::path& applications, const std::string& id, const fs::path& exec,
                   const std::string& mime = "") {
  fs::create_directories(applications);
  std::ofstream(applications / id)
      << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=" << exec.string() << " %u\n"
      << (mime.empty() ? "" : "MimeType=" + mime + ";\n");
}

// The first line the recorder wrote; none when it never ran.
std::optional<std::string> wait_for_record(const fs::path& record) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream file(record);
    std::string line;
    if (std::getline(file, line)) return line;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

// GIO reads its directories once per process, so every case lives in this one test.
TEST(OpenerOnGio, OpensWithTheDefaultHandlerAndStartsTheFirstInstalledEntry) {
  testing::TemporaryHome home;
  const fs::path data = home.root() / "data";
  setenv("XDG_DATA_DIRS", (home.root() / "system").c_str(), 1);
  const fs::path links = home.root() / "links.txt";
  const fs::path mixer = home.root() / "mixer.txt";
  desktop_entry(data / "applications", "browser.desktop", recorder(home.root() / "data", links),
                "x-scheme-handler/https");
  fs::create_directories(home.root() / "config");
  std::ofstream(home.root() / "config" / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/https=browser.desktop\n";
  desktop_entry(data / "applications", "pavucontrol.desktop", recorder(home.root() / "bin", mixer));

  fw::OpenerComponent opener;
  ASSERT_TRUE(opener.open_url("https://example.com/a%20b"));
  EXPECT_EQ(wait_for_record(links), "https://example.com/a%20b");

  // A scheme nothing handles: GIO's own description.
  auto unhandled = opener.open_url("velmor-nothing-handles-this:x");
  ASSERT_FALSE(unhandled);
  EXPECT_FALSE(unhandled.error().message.empty());
  // Bytes that are no URI never reach the system.
  EXPECT_FALSE(opener.open_url(std::string("https://example.com/\0x", 21)));
  EXPECT_FALSE(opener.open_url("https://example.com/\xFF"));
  EXPECT_FALSE(opener.open_url(""));

  // The microphone settings: the first installed of the list, here the mixer.
  ASSERT_TRUE(opener.launch_first_installed(MIC_SETTINGS_ENTRIES));
  EXPECT_TRUE(wait_for_record(mixer).has_value());

  const std::string_view missing[] = {"gnome-sound-panel.desktop", "kcm_pulseaudio.desktop"};
  auto none = opener.launch_first_installed(missing);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message,
            "none of these applications is installed: gnome-sound-panel.desktop, "
            "kcm_pulseaudio.desktop");
  unsetenv("XDG_DATA_DIRS");
}

}  // namespace
}  // namespace velmor
