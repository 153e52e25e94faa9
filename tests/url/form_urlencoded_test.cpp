// application/x-www-form-urlencoded parsing (deep links read their
// queries with it) and serializing.
#include <gtest/gtest.h>

#include "framework/url/form_urlencoded.hpp"

namespace {

using fw::url::FormPairs;
using fw::url::parse_form_urlencoded;
using fw::url::serialize_form_urlencoded;

TEST(FormUrlencoded, OrderedPairsWithDuplicates) {
  const FormPairs want = {{"a", "1"}, {"b", "2"}, {"a", "3"}};
  EXPECT_EQ(parse_form_urlencoded("a=1&b=2&a=3"), want);
}

TEST(FormUrlencoded, Splitting) {
  EXPECT_EQ(parse_form_urlencoded(""), FormPairs{});
  EXPECT_EQ(parse_form_urlencoded("&&&"), FormPairs{});
  EXPECT_EQ(parse_form_urlencoded("a"), (FormPairs{{"a", ""}}));
  EXPECT_EQ(parse_form_urlencoded("a="), (FormPairs{{"a", ""}}));
  EXPECT_EQ(parse_form_urlencoded("=x"), (FormPairs{{"", "x"}}));
  EXPECT_EQ(parse_form_urlencoded("="), (FormPairs{{"", ""}}));
  EXPECT_EQ(parse_form_urlencoded("a=b=c"), (FormPairs{{"a", "b=c"}}));
  EXPECT_EQ(parse_form_urlencoded("&a=1&&b&"), (FormPairs{{"a", "1"}, {"b", ""}}));
}

TEST(FormUrlencoded, Decoding) {
  EXPECT_EQ(parse_form_urlencoded("q=a+b%20c"), (FormPairs{{"q", "a b c"}}));
  EXPECT_EQ(parse_form_urlencoded("a%2Bb=c%26d"), (FormPairs{{"a+b", "c&d"}}));
  EXPECT_EQ(parse_form_urlencoded("x=%C3%A9"), (FormPairs{{"x", "\xC3\xA9"}}));
  // Bad escapes stay as they are.
  EXPECT_EQ(parse_form_urlencoded("x=%zz%4"), (FormPairs{{"x", "%zz%4"}}));
  EXPECT_EQ(parse_form_urlencoded("x=100%"), (FormPairs{{"x", "100%"}}));
  // Bad UTF-8 (decoded or raw) becomes U+FFFD.
  EXPECT_EQ(parse_form_urlencoded("x=%FF"), (FormPairs{{"x", "\xEF\xBF\xBD"}}));
  EXPECT_EQ(parse_form_urlencoded("x=%C3"), (FormPairs{{"x", "\xEF\xBF\xBD"}}));
  EXPECT_EQ(parse_form_urlencoded("x=\xFFy"), (FormPairs{{"x", "\xEF\xBF\xBDy"}}));
  EXPECT_EQ(parse_form_urlencoded("x=%E2%82"), (FormPairs{{"x", "\xEF\xBF\xBD"}}));
}

TEST(FormUrlencoded, DeepLinkQuery) {
  // The auth/google link brings back a code or an error.
  const auto pairs = parse_form_urlencoded("code=4%2F0AX4XfWh&scope=email+profile&error=");
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"code", "4/0AX4XfWh"}));
  EXPECT_EQ(pairs[1].second, "email profile");
  EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"error", ""}));
}

TEST(FormUrlencoded, Serialize) {
  EXPECT_EQ(serialize_form_urlencoded({{"a b", "c&d=e"}, {"\xC3\xA9", "*-._~!"}}),
            "a+b=c%26d%3De&%C3%A9=*-._%7E%21");
  const FormPairs pairs = {{"q", "x y+z"}, {"", ""}, {"k", "%"}};
  EXPECT_EQ(parse_form_urlencoded(serialize_form_urlencoded(pairs)), pairs);
}

}  // namespace
