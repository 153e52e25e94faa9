// Prefs from prefs.json text and from a parsed argument value, and the compact writer.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "src/prefs.hpp"

namespace velmor {
namespace {

using json = nlohmann::json;

TEST(PrefsText, AcceptedAndRefusedContents) {
  struct Case {
    std::string text;
    // An empty optional means the text must be refused.
    std::optional<bool> close_to_tray;  // none: refused
  };
  // Whitespace around tokens, unknown keys, a repeated unknown key and a nested object that
  // repeats closeToTray are accepted. Only a repeated top-level closeToTray is refused. The key is
  // case-sensitive and the value must be a real boolean. A byte-order mark, a comment, a trailing
  // NUL or any text after the value is refused, as is a second value.
  const Case cases[] = {
      {R"({"closeToTray":false})", false},
      {R"({"closeToTray":true})", true},
      {" \n\t{ \"closeToTray\" :\r\n false }\n ", false},
      {R"({"a":1,"closeToTray":false,"b":{"closeToTray":1,"closeToTray":2},"a":[]})", false},
      {"[false]", false},
      {" [ true ] ", true},
      // Refused.
      {R"({"closeToTray":false,"closeToTray":false})", std::nullopt},
      {R"({"closeToTray":true,"x":0,"closeToTray":false})", std::nullopt},
      {"{}", std::nullopt},
      {R"({"closeToTray":"false"})", std::nullopt},
      {R"({"closeToTray":0})", std::nullopt},
      {R"({"closeToTray":null})", std::nullopt},
      {R"({"closetotray":false})", std::nullopt},
      {"[]", std::nullopt},
      {"[false,true]", std::nullopt},
      {"[0]", std::nullopt},
      {"[[false]]", std::nullopt},
      {R"({"closeToTray":false} {"closeToTray":false})", std::nullopt},
      {R"({"closeToTray":false}x)", std::nullopt},
      {"false", std::nullopt},
      {"null", std::nullopt},
      {"\"closeToTray\"", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {R"({"closeToTray":false)", std::nullopt},
      {"{\"closeToTray\":false, // note\n}", std::nullopt},
      {"\xEF\xBB\xBF{\"closeToTray\":false}", std::nullopt},
      {std::string("{\"closeToTray\":false}\0", 22), std::nullopt},
      {std::string("{\"closeToTray\":false}\0garbage", 29), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The result has a value on success and error() with the message on refusal.
    const auto prefs = Prefs::deserialize(c.text);
    if (c.close_to_tray) {
      // ASSERT stops this case before the dereference on the next line when the text was refused,
      // and prints the parser's message.
      ASSERT_TRUE(prefs.has_value()) << prefs.error();
      EXPECT_EQ(prefs->closeToTray, *c.close_to_tray);
    } else {
      EXPECT_FALSE(prefs.has_value());
    }
  }
}

TEST(PrefsValue, AcceptedValues) {
  // Unknown fields such as "x" are ignored when reading an already parsed value.
  EXPECT_EQ(Prefs::deserialize_value(json::parse(R"({"closeToTray":false,"x":[1]})")),
            Prefs{.closeToTray = false});
  EXPECT_EQ(Prefs::deserialize_value(json::parse("[true]")), Prefs{.closeToTray = true});
  EXPECT_EQ(Prefs::deserialize_value(json::parse("[false]")), Prefs{.closeToTray = false});
}

TEST(PrefsValue, MessagesOfRefusedValues) {
  struct Case {
    const char* value;
    const char* message;
  };
  // Wrong kinds give "invalid type: <found>, expected <wanted>". An empty array gives its length
  // against the one element the struct needs, and any array longer than one gives "expected fewer
  // elements in array". In ["x", true], the bad first element is reported before the length.
  // Scalars at the top level are refused as "expected struct Prefs".
  const Case cases[] = {
      {"{}", "missing field `closeToTray`"},
      {R"({"closetotray":true})", "missing field `closeToTray`"},
      {R"({"closeToTray":"false"})", R"(invalid type: string "false", expected a boolean)"},
      {R"({"closeToTray":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"closeToTray":null})", "invalid type: null, expected a boolean"},
      {R"({"closeToTray":{}})", "invalid type: map, expected a boolean"},
      {"[]", "invalid length 0, expected struct Prefs with 1 element"},
      {"[1.5]", "invalid type: floating point `1.5`, expected a boolean"},
      {"[[true]]", "invalid type: sequence, expected a boolean"},
      {"[\"x\", true]", R"(invalid type: string "x", expected a boolean)"},
      {"[true,false]", "invalid length 2, expected fewer elements in array"},
      {"[false,1,2,3]", "invalid length 4, expected fewer elements in array"},
      {"true", "invalid type: boolean `true`, expected struct Prefs"},
      {"null", "invalid type: null, expected struct Prefs"},
      {"-3", "invalid type: integer `-3`, expected struct Prefs"},
      {"\"a\\\"b\"", R"(invalid type: string "a\"b", expected struct Prefs)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const auto prefs = Prefs::deserialize_value(json::parse(c.value));
    ASSERT_FALSE(prefs.has_value());
    // The message is compared in full, since these are the texts a caller receives.
    EXPECT_EQ(prefs.error(), c.message);
  }
}

// The writer emits no spaces: 20 bytes for true and 21 for false, the same text the file tests use
// as a stored file.
TEST(PrefsWriter, CompactTextThatReadsBack) {
  EXPECT_EQ(Prefs{.closeToTray = true}.to_json(), R"({"closeToTray":true})");
  EXPECT_EQ(Prefs{.closeToTray = true}.to_json().size(), 20u);
  EXPECT_EQ(Prefs{.closeToTray = false}.to_json(), R"({"closeToTray":false})");
  EXPECT_EQ(Prefs{.closeToTray = false}.to_json().size(), 21u);
  // Each written text reads back as the same Prefs, so what the writer emits is always accepted by
  // the reader.
  for (bool value : {true, false}) {
    EXPECT_EQ(Prefs::deserialize(Prefs{.closeToTray = value}.to_json()),
              Prefs{.closeToTray = value});
  }
}

}  // namespace
}  // namespace velmor
