// Shortcut texts: what is read, and what is refused with a reason instead of read wrongly.

#include "framework/components/accelerator.hpp"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace fw {
namespace {

// Each case gives a text and the modifier mask and keysym it must yield. Spellings differ in
// letter case, in modifier order and in alias (CmdOrCtrl, Option, Super, Ctrl), yet the same
// combination must come out. So "shift+commandorcontrol+M" must read as Control|Shift with XK_m,
// exactly like the first case.
TEST(Accelerator, ReadsTheUsualForms) {
  const std::tuple<const char*, uint32_t, uint32_t> cases[] = {
      {"CommandOrControl+Shift+M", MODIFIER_CONTROL | MODIFIER_SHIFT, XK_m},
      {"CmdOrCtrl+Shift+m", MODIFIER_CONTROL | MODIFIER_SHIFT, XK_m},
      {"shift+commandorcontrol+M", MODIFIER_CONTROL | MODIFIER_SHIFT, XK_m},
      {"Alt+F1", MODIFIER_ALT, XK_F1},
      {"Option+f24", MODIFIER_ALT, XK_F24},
      {"Super+Space", MODIFIER_SUPER, XK_space},
      {"Ctrl+Alt+Delete", MODIFIER_CONTROL | MODIFIER_ALT, XK_Delete},
      {"F13", 0, XK_F13},
      {"Control+KeyA", MODIFIER_CONTROL, XK_a},
      {"Control+Digit7", MODIFIER_CONTROL, XK_7},
      {"Alt+0", MODIFIER_ALT, XK_0},
      {"Ctrl+Plus", MODIFIER_CONTROL, XK_plus},
      {"Ctrl+-", MODIFIER_CONTROL, XK_minus},
      {"Ctrl+ArrowUp", MODIFIER_CONTROL, XK_Up},
      {"Shift+PageDown", MODIFIER_SHIFT, XK_Page_Down},
      {"MediaPlayPause", 0, XF86XK_AudioPlay},
      {"Ctrl+Shift+Alt+Super+Enter",
       MODIFIER_CONTROL | MODIFIER_SHIFT | MODIFIER_ALT | MODIFIER_SUPER, XK_Return},
  };
  for (const auto& [text, modifiers, keysym] : cases) {
    SCOPED_TRACE(text);
    auto parsed = parse_accelerator(text);
    // ASSERT ends this case on a refusal and prints the parser's message, so the two dereferences
    // below never touch an error value.
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(parsed->modifiers, modifiers);
    EXPECT_EQ(parsed->keysym, keysym);
  }
}

// Each bad text is paired with a fragment its error message must contain, so a refusal for the
// wrong reason also fails. For example, "Ctrl++M" has an empty part between the two plus signs,
// and "M+Ctrl" puts a modifier where the key must come last.
TEST(Accelerator, RefusesEveryOtherShapeWithAReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "empty"},
      {"+", "empty"},
      {"Ctrl+", "empty"},
      {"+M", "empty"},
      {"Ctrl++M", "empty"},
      {"Ctrl+Shift", "no key"},
      {"Shift", "no key"},
      {"Ctrl+Ctrl+M", "twice"},
      {"Ctrl+Control+M", "twice"},
      {"Meta+Cmd+Space", "twice"},
      {"M+Ctrl", "last"},
      {"A+B", "last"},
      {"Ctrl+Hyper+M", "unknown key or modifier `Hyper`"},
      {"Ctrl+F0", "`F0`"},
      {"Ctrl+F25", "`F25`"},
      {"Ctrl+F01", "`F01`"},
      {"Ctrl+KeyAB", "`KeyAB`"},
      {"Ctrl+Key1", "`Key1`"},
      {"Ctrl+DigitA", "`DigitA`"},
      {"Ctrl+ M", "` M`"},
      {"Ctrl+é", "unknown"},
      {"Ctrl+\xff", "unknown"},
      {"Ctrl+M\n", "unknown"},
      {"Ctrl+Shift+M+", "last"},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text);
    auto parsed = parse_accelerator(text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().code, ErrorCode::InvalidArgument);
    // find on the fragment, not equality, so the message may carry more context around the reason.
    EXPECT_NE(parsed.error().message.find(reason), std::string::npos) << parsed.error().message;
  }
  // Long and odd inputs end in a value too.
  EXPECT_FALSE(parse_accelerator(std::string(100000, '+')));
  EXPECT_FALSE(parse_accelerator(std::string(100000, 'A')));
  std::string many;
  // 10000 repetitions of five characters give a 50000-byte text that must still be refused as a
  // value, whichever rule catches it first.
  for (int i = 0; i < 10000; ++i) many += "Ctrl+";
  EXPECT_FALSE(parse_accelerator(many + "M"));
}

}  // namespace
}  // namespace fw
