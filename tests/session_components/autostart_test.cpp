// Launch at login: the entry's text as a desktop session reads it back, and the page's three
// commands over real files.

#include "framework/components/autostart.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "framework/core/file_io.hpp"
#include "tests/session_components/component_app.hpp"
#include "tests/shell/settings_files.hpp"
#include "tests/shell/test_app.hpp"

namespace velmor {
namespace {

namespace fs = std::filesystem;
using testing::ComponentApp;

// What a desktop session runs for an entry: the Exec string value, split as the shell would,
// then "%%" made "%" in each argument, as GLib's launcher does.
std::vector<std::string> session_command_line(const std::string& entry) {
  // The vector stays empty when the entry does not load, has no Exec key, or Exec does not split.
  // Any of these then fails a comparison against the expected program and argument.
  std::vector<std::string> argv;
  GKeyFile* file = g_key_file_new();
  // The size is passed explicitly, so the whole string is offered to the key-file parser.
  if (g_key_file_load_from_data(file, entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr)) {
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    gchar** parsed = nullptr;
    // exec is null when the key is missing, so the check comes before splitting.
    // g_shell_parse_argv undoes the quoting that autostart_entry applied.
    if (exec && g_shell_parse_argv(exec, nullptr, &parsed, nullptr)) {
      for (gchar** arg = parsed; *arg; ++arg) {
        std::string text;
        for (const char* c = *arg; *c; ++c) {
          text += *c;
          // This collapses a doubled percent sign: on '%' followed by '%', one is appended and the
          // second is skipped, so "100%%" becomes "100%". A lone '%' followed by anything else is
          // kept as is.
          if (*c == '%' && c[1] == '%') ++c;
        }
        argv.push_back(text);
      }
      g_strfreev(parsed);
    }
    g_free(exec);
  }
  g_key_file_free(file);
  return argv;
}

// Each path holds characters that shell splitting, key-file escaping or field codes would alter:
// quotes, dollar, backquote, backslash, percent, tab and newline. The written entry must read back
// as exactly the path plus one argument, and must still count as starting.
TEST(AutostartEntry, ExecRunsTheProgramWithExactlyItsArgumentWhateverThePathHolds) {
  const std::string programs[] = {
      "/usr/bin/velmor",
      "/opt/Velmor App/velmor",
      "/home/zé/Aplicações/velmor",
      "/tmp/a\"quote/it's/velmor",
      "/tmp/$HOME/`id`/velmor",
      "/tmp/back\\slash/100%/velmor",
      "/tmp/semi;colon&amp|pipe/<>/~/*?#()/velmor",
      "/tmp/tab\there/new\nline/velmor",
      "/tmp/equals=sign/%u %f/velmor",
  };
  for (const auto& program : programs) {
    SCOPED_TRACE(program);
    auto entry = fw::autostart_entry("Velmor", program, {"--minimizado"});
    ASSERT_TRUE(entry) << entry.error().message;
    EXPECT_EQ(session_command_line(*entry), (std::vector<std::string>{program, "--minimizado"}))
        << *entry;
    EXPECT_TRUE(fw::autostart_entry_starts(*entry));
  }
}

// Exact bytes are checked here: a path with nothing special goes into Exec unquoted, while one
// with a space is wrapped in double quotes.
TEST(AutostartEntry, PlainAndSpacedPathsAreWrittenAsExpected) {
  auto plain = fw::autostart_entry("Velmor", "/usr/bin/velmor", {"--minimizado"});
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain,
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Velmor\n"
            "Exec=/usr/bin/velmor --minimizado\nTerminal=false\n");
  auto spaced = fw::autostart_entry("Velmor", "/opt/Velmor App/velmor", {"--minimizado"});
  ASSERT_TRUE(spaced);
  EXPECT_NE(spaced->find("\nExec=\"/opt/Velmor App/velmor\" --minimizado\n"), std::string::npos);
}

// A relative program, a non-UTF-8 path and three malformed arguments are each refused. The last
// call shows that valid non-ASCII UTF-8 in an argument is accepted.
TEST(AutostartEntry, RefusesWhatNoSessionCouldRun) {
  EXPECT_FALSE(fw::autostart_entry("Velmor", "velmor", {"--minimizado"})) << "relative path";
  EXPECT_FALSE(fw::autostart_entry("Velmor", "/tmp/\xff\xfe/velmor", {"--minimizado"}))
      << "not UTF-8";
  // An overlong form, a surrogate, and a NUL byte inside an argument.
  for (const std::string& argument :
       {std::string("\xc0\xaf"), std::string("\xed\xa0\x80"), std::string("a\0b", 3)}) {
    EXPECT_FALSE(fw::autostart_entry("Velmor", "/usr/bin/velmor", {argument}));
  }
  EXPECT_TRUE(fw::autostart_entry("Velmor", "/usr/bin/velmor", {"sem conexão"}));
}

// A key before any group, an Exec in another group ahead of [Desktop Entry], or a line that is not
// key=value each make the whole text not start. Hidden=true counts only inside [Desktop Entry].
// Spaces around '=' are allowed, and an empty Exec does not count.
TEST(AutostartEntry, OnlyADesktopEntryWithExecThatIsNotHiddenStarts) {
  const std::pair<const char*, bool> cases[] = {
      {"[Desktop Entry]\nExec=/usr/bin/velmor --minimizado\n", true},
      {"# ours\n\n[Desktop Entry]\nType=Application\nExec = /other/program\n", true},
      {"[Desktop Entry]\nExec=/usr/bin/velmor\nHidden=false\n", true},
      {"[Desktop Entry]\nExec=/usr/bin/velmor\nHidden=true\n", false},
      {"[Desktop Entry]\nHidden = true\nExec=/usr/bin/velmor\n", false},
      {"[Desktop Entry]\nExec=/usr/bin/velmor\n[Other]\nHidden=true\n", true},
      {"[Desktop Entry]\nType=Application\n", false},
      {"[Desktop Entry]\nExec=\n", false},
      {"Exec=/usr/bin/velmor\n[Desktop Entry]\nExec=/usr/bin/velmor\n", false},
      {"[Other]\nExec=/usr/bin/velmor\n[Desktop Entry]\nExec=/usr/bin/velmor\n", false},
      {"[Desktop Entry]\nnot a key line\nExec=/usr/bin/velmor\n", false},
      {"", false},
      {"\x7f"
       "ELF\x02\x01\x01",
       false},
  };
  for (const auto& [content, starts] : cases) {
    EXPECT_EQ(fw::autostart_entry_starts(content), starts) << content;
  }
}

// The component's program path contains a space, so every enable writes a quoted Exec. home is
// declared before t, so it is built before the app and destroyed after it.
class AutostartCommands : public ::testing::Test {
 protected:
  static std::vector<std::unique_ptr<fw::Component>> components() {
    std::vector<std::unique_ptr<fw::Component>> list;
    list.push_back(std::make_unique<fw::AutostartComponent>(
        std::vector<std::string>{"--minimizado"}, fs::path("/opt/Velmor App/velmor")));
    return list;
  }

  fs::path entry() const { return home.root() / "config/autostart/app.velmor.desktop.desktop"; }
  bool is_enabled() {
    auto reply = t.call("plugin:autostart|is_enabled");
    // A missing or failed reply records a test failure, yet the method still returns false, so
    // callers can assert on the boolean alone.
    EXPECT_TRUE(reply && reply->ok);
    return reply && reply->payload == true;
  }

  testing::TemporaryHome home;
  ComponentApp t{components()};
};

TEST_F(AutostartCommands, EnableDisableRoundTripFromThePage) {
  EXPECT_FALSE(is_enabled());
  auto enabled = t.call("plugin:autostart|enable");
  ASSERT_TRUE(enabled && enabled->ok) << (enabled ? enabled->payload.dump() : "no reply");
  EXPECT_TRUE(is_enabled());
  // The read is capped at the same maximum the component uses, so an oversized entry would come
  // back as an error, not a huge string.
  auto content = fw::read_whole_file(entry(), fw::AUTOSTART_ENTRY_MAX_BYTES);
  ASSERT_TRUE(content);
  EXPECT_EQ(session_command_line(*content),
            (std::vector<std::string>{"/opt/Velmor App/velmor", "--minimizado"}));
  EXPECT_NE(content->find("\nName=Velmor\n"), std::string::npos) << *content;
  // Nothing beside the entry: the write left no temporary behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(entry().parent_path()), {}), 1);

  // Enabling again replaces the entry; so does enabling over one the user hid.
  std::ofstream(entry(), std::ios::trunc) << "[Desktop Entry]\nExec=/x\nHidden=true\n";
  EXPECT_FALSE(is_enabled());
  ASSERT_TRUE(t.call("plugin:autostart|enable")->ok);
  EXPECT_TRUE(is_enabled());

  // Disable must remove the file itself, not merely mark it hidden.
  ASSERT_TRUE(t.call("plugin:autostart|disable")->ok);
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_FALSE(is_enabled());
  EXPECT_TRUE(t.call("plugin:autostart|disable")->ok) << "nothing to remove is no failure";
}

// Each kind produced by unreadable_files is put in the entry's place in turn. The query must
// answer false for every kind, never enabled and never stuck.
TEST_F(AutostartCommands, AnythingButAnEntryInItsPlaceIsNotEnabledAndNeverHangs) {
  for (const auto& unreadable : testing::unreadable_files("[Desktop Entry]\nExec=/usr/bin/velmor\n",
                                                          fw::AUTOSTART_ENTRY_MAX_BYTES)) {
    SCOPED_TRACE(unreadable.kind);
    unreadable.make(entry());
    EXPECT_FALSE(is_enabled());
  }
}

// A directory in the entry's place makes both commands fail, and disable must not delete the
// directory or its contents.
TEST_F(AutostartCommands, ADirectoryInTheEntrysPlaceIsAnErrorAndIsKept) {
  fs::create_directories(entry() / "inside");
  auto disabled = t.call("plugin:autostart|disable");
  ASSERT_TRUE(disabled);
  EXPECT_FALSE(disabled->ok);
  EXPECT_TRUE(fs::exists(entry() / "inside"));
  auto enabled = t.call("plugin:autostart|enable");
  ASSERT_TRUE(enabled);
  EXPECT_FALSE(enabled->ok);
}

TEST_F(AutostartCommands, AnAutostartFolderThatIsAFileOrUnwritableIsAnErrorValue) {
  // A regular file where the autostart folder should be makes enable fail with a non-empty string
  // reason. Disable still succeeds, since there is no entry to remove.
  fs::create_directories(home.root() / "config");
  std::ofstream(home.root() / "config/autostart") << "not a folder";
  auto enabled = t.call("plugin:autostart|enable");
  ASSERT_TRUE(enabled);
  EXPECT_FALSE(enabled->ok);
  EXPECT_TRUE(enabled->payload.is_string() && !enabled->payload.get<std::string>().empty());
  EXPECT_FALSE(is_enabled());
  EXPECT_TRUE(t.call("plugin:autostart|disable")->ok);

  // A configuration folder no write can reach, even as root.
  setenv("XDG_CONFIG_HOME", "/proc/self", 1);
  enabled = t.call("plugin:autostart|enable");
  ASSERT_TRUE(enabled);
  EXPECT_FALSE(enabled->ok);
  // Permission bits do not stop root from writing, so the read-only folder case only runs for
  // other users.
  if (geteuid() != 0) {
    fs::remove(home.root() / "config/autostart");
    fs::create_directories(home.root() / "config/autostart");
    ::chmod((home.root() / "config/autostart").c_str(), 0500);
    // XDG_CONFIG_HOME points back at the home's config folder, so the folder just made read-only
    // is the one enable targets.
    setenv("XDG_CONFIG_HOME", (home.root() / "config").c_str(), 1);
    enabled = t.call("plugin:autostart|enable");
    ASSERT_TRUE(enabled);
    EXPECT_FALSE(enabled->ok);
  }
}

// The same command is refused when its frame comes from an outside origin, and nothing is written.
// A second origin of the program's own is accepted.
TEST_F(AutostartCommands, OnlyTheProgramsPagesInMainMayCallThem) {
  auto reply = t.call("plugin:autostart|enable", {}, "https://example.com/");
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->ok);
  EXPECT_FALSE(fs::exists(entry()));
  reply = t.call("plugin:autostart|enable", {}, "https://velmor.app/canal");
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->ok);
}

}  // namespace
}  // namespace velmor
