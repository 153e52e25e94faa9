// "plugin:path|..." and the web view commands as the program's pages reach them through the
// real access table.

#include <gtest/gtest.h>

#include "framework/ipc/path_operations.hpp"
#include "tests/session_components/component_app.hpp"
#include "tests/shell/test_app.hpp"

namespace velmor {
namespace {

using json = nlohmann::json;
using testing::ComponentApp;

class BuiltinCommands : public ::testing::Test {
 protected:
  // Every outcome folds into one json: the payload on success, {"error": payload} on refusal, and
  // the string "no reply" when none came.
  json answer(const std::string& command, json arguments = json::object()) {
    auto reply = t.call(command, std::move(arguments));
    if (!reply) return "no reply";
    return reply->ok ? reply->payload : json{{"error", reply->payload}};
  }

  testing::TemporaryHome home;
  // With no components passed, only the built-in commands are reachable.
  ComponentApp t{{}};
};

TEST_F(BuiltinCommands, PathTexts) {
  struct Case {
    const char* command;
    json arguments;
    json expected;
  };
  // normalize keeps a trailing slash, drops ".." above the root ("/../../x" gives "/x") but keeps
  // it for relative paths, and turns an empty path into ".". join skips empty parts and does not
  // restart at an absolute part ("a","/b" gives "a/b"). resolve does restart: "/etc" replaces
  // "/srv/a", then "x/.." cancels out.
  const Case cases[] = {
      {"normalize", {{"path", "/a/./b/../c//d/"}}, "/a/c/d/"},
      {"normalize", {{"path", "/../../x"}}, "/x"},
      {"normalize", {{"path", "../a/../../b"}}, "../../b"},
      {"normalize", {{"path", "a/.."}}, "."},
      {"normalize", {{"path", ""}}, "."},
      {"normalize", {{"path", "//"}}, "/"},
      {"join", {{"paths", {"/a", "b/", "", "../c", "d.txt"}}}, "/a/c/d.txt"},
      {"join", {{"paths", json::array()}}, "."},
      {"join", {{"paths", {"a", "/b"}}}, "a/b"},
      {"resolve", {{"paths", {"/srv", "a", "/etc", "x/.."}}}, "/etc"},
      {"resolve", {{"paths", {"/srv/", "a/"}}}, "/srv/a"},
      {"dirname", {{"path", "/a/b/c.txt"}}, "/a/b"},
      {"dirname", {{"path", "/a/b/"}}, "/a"},
      {"dirname", {{"path", "/a"}}, "/"},
      {"dirname", {{"path", "a"}}, "."},
      {"dirname", {{"path", ""}}, "."},
      {"basename", {{"path", "/a/b/c.txt"}}, "c.txt"},
      {"basename", {{"path", "/a/b/c.txt"}, {"ext", ".txt"}}, "c"},
      {"basename", {{"path", "/a/.txt"}, {"ext", ".txt"}}, ".txt"},
      {"basename", {{"path", "/a/b/"}}, "b"},
      {"basename", {{"path", "/"}}, ""},
      {"extname", {{"path", "/a/b.tar.gz"}}, ".gz"},
      {"extname", {{"path", "/a/.profile"}}, ""},
      {"extname", {{"path", "/a/b."}}, "."},
      {"extname", {{"path", "/a.d/b"}}, ""},
      {"is_absolute", {{"path", "/a"}}, true},
      {"is_absolute", {{"path", "a/b"}}, false},
      {"is_absolute", {{"path", ""}}, false},
      {"join",
       {{"paths", "a"}},
       {{"error", "invalid args `paths` for command `join`: expected a list of strings"}}},
      {"normalize",
       json::object(),
       {{"error",
         "invalid args `path` for command `normalize`: command normalize missing required key "
         "path"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.arguments.dump());
    EXPECT_EQ(answer(std::string("plugin:path|") + c.command, c.arguments), c.expected);
  }
  // The error_code overload keeps current_path from throwing. With only relative parts, resolve is
  // anchored at the current directory.
  std::error_code ignored;
  EXPECT_EQ(answer("plugin:path|resolve", {{"paths", {"a", "b"}}}),
            (std::filesystem::current_path(ignored) / "a/b").string());
}

TEST_F(BuiltinCommands, ProgramDirectoriesByKind) {
  const auto root = home.root().string();
  // Each number is paired with the exact path it must resolve to under the temporary home.
  const std::pair<int, std::string> cases[] = {
      {13, root + "/config/app.velmor.desktop"},
      {14, root + "/data/app.velmor.desktop"},
      {15, root + "/data/app.velmor.desktop"},
      {16, root + "/.cache/app.velmor.desktop"},
      {17, root + "/data/app.velmor.desktop/logs"},
      {3, root + "/config"},
      {4, root + "/data"},
      {21, root},
  };
  // With the cache variable unset, the expected cache path is root/.cache instead of a configured
  // folder.
  unsetenv("XDG_CACHE_HOME");
  for (const auto& [directory, expected] : cases) {
    SCOPED_TRACE(directory);
    EXPECT_EQ(answer("plugin:path|resolve_directory", {{"directory", directory}}), expected);
  }
  // A relative path argument is normalized and appended: "logs/./today.txt" under the data folder
  // loses its "./".
  EXPECT_EQ(
      answer("plugin:path|resolve_directory", {{"directory", 14}, {"path", "logs/./today.txt"}}),
      root + "/data/app.velmor.desktop/logs/today.txt");
  // These are refused: a number with no mapping, a number far out of range, an absolute path
  // argument and a string name.
  for (const json& refused :
       {json{{"directory", 1}}, json{{"directory", 99999}},
        json{{"directory", 14}, {"path", "/etc/passwd"}}, json{{"directory", "AppData"}}}) {
    SCOPED_TRACE(refused.dump());
    EXPECT_TRUE(answer("plugin:path|resolve_directory", refused).contains("error"));
  }
  // With both HOME and XDG_DATA_HOME unset, the data folder has no base left and the command
  // answers an error.
  unsetenv("HOME");
  unsetenv("XDG_DATA_HOME");
  EXPECT_TRUE(answer("plugin:path|resolve_directory", {{"directory", 14}}).contains("error"));
}

TEST_F(BuiltinCommands, WebViewsResourcesAndDeveloperTools) {
  EXPECT_EQ(answer("plugin:webview|get_all_webviews"),
            json::parse(R"([{"label":"main","windowLabel":"main"}])"));
  EXPECT_EQ(answer("plugin:webview|webview_position"), json::parse(R"({"x":0,"y":0})"));
  // A webview's size must equal its window's inner size.
  EXPECT_EQ(answer("plugin:webview|webview_size"), answer("plugin:window|inner_size"));
  EXPECT_EQ(answer("plugin:webview|webview_size", {{"label", "nowhere"}}),
            json({{"error", "webview `nowhere` not found"}}));
  // The mock runtime, like a window without developer tools, has no inspector.
  EXPECT_EQ(answer("plugin:webview|internal_toggle_devtools"),
            json({{"error", "this runtime has no developer tools"}}));
  // A resource id that was never handed out is refused with its number in the message.
  EXPECT_EQ(answer("plugin:resources|close", {{"rid", 3}}),
            json({{"error", "resource id 3 is invalid"}}));
  // Image, menu and tray commands are admitted but not built: the page hears so.
  EXPECT_EQ(answer("plugin:image|new"), json({{"error", "plugin image not found"}}));
}

}  // namespace
}  // namespace velmor
