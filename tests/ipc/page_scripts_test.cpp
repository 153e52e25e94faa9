// Each window's pages get the page API and the scripts of the registered components, with this
// run's key and the window's label.

#include "framework/ipc/page_scripts.hpp"

#include <gtest/gtest.h>

#include "tests/ipc/ipc_test_app.hpp"

namespace fw::ipc::testing {
namespace {

TEST(PageScripts, EveryWindowGetsThePageApiAndTheRegisteredComponentsScripts) {
  IpcTestApp test;
  const auto& scripts = test.window("main").request().frame_scripts;
  // The page API, then the one registered component's; none of the components not registered.
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[1], *component_page_script("autostart"));
  EXPECT_FALSE(component_page_script("tray")) << "no page script for a component without one";
  EXPECT_EQ(test.app().page_scripts(),
            (std::vector<std::string>{page_api_script(), *component_page_script("autostart")}));
  EXPECT_NE(scripts[0].find("'" + test.app().invocation_key() + "'"), std::string::npos);
  EXPECT_NE(scripts[0].find("var LABEL = \"main\";"), std::string::npos);
  for (const auto& script : scripts) {
    EXPECT_EQ(script.find("__SHELL_INVOCATION_KEY__"), std::string::npos);
    EXPECT_EQ(script.find("__SHELL_WINDOW_LABEL__"), std::string::npos);
  }
  EXPECT_NE(test.window("other").request().frame_scripts[0].find("var LABEL = \"other\";"),
            std::string::npos);
}

TEST(PageScripts, ALabelIsWrittenAsAScriptLiteral) {
  auto scripts = scripts_for_window({page_api_script()}, "k", "a\"b</script>\xE2\x80\xA8");
  EXPECT_NE(scripts[0].find(R"(var LABEL = "a\"b</script>\u2028";)"), std::string::npos);
}

}  // namespace
}  // namespace fw::ipc::testing
