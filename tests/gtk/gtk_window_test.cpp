// What only the GTK runtime's windows do: the theme through GTK's settings.

#include <gtk/gtk.h>

#include "tests/runtime_shared/runtime_test_support.hpp"

namespace fw::runtime_testing {
namespace {

class GtkWindowTest : public RuntimeTest {};

TEST_F(GtkWindowTest, Theme) {
  auto window = build(request("theme"));
  ASSERT_TRUE(window);
  auto prefers_dark = [] {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark != FALSE;
  };
  ASSERT_TRUE(window->set_theme(Theme::Dark));
  EXPECT_TRUE(prefers_dark());
  ASSERT_TRUE(window->set_theme(Theme::Light));
  EXPECT_FALSE(prefers_dark());
}

// WebKit's inspector opens only in a window whose configuration turns the developer tools on.
TEST_F(GtkWindowTest, DeveloperToolsOnlyWhereTurnedOn) {
  auto plain = build(request("no-devtools"));
  ASSERT_TRUE(plain);
  auto refused = plain->toggle_devtools();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the developer tools are off in this window");

  auto with_tools = request("devtools");
  with_tools.settings.devtools = true;
  auto window = build(std::move(with_tools));
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->toggle_devtools());
}

}  // namespace
}  // namespace fw::runtime_testing
