/*
 * Checks that inline_script_texts returns the body of each script element a browser would run
 * inline, and that csp_sha256_source turns a text into a quoted CSP hash source. The extraction
 * cases cover several behaviours. Scripts with any src attribute are skipped, while data-src does
 * not count. Tags match case-insensitively. Script-like text inside comments, style, title,
 * textarea and attribute values is ignored. CR and CRLF become LF, and an unterminated script runs
 * to the end of input. Each digest is compared with one computed directly through OpenSSL.
 */
#include "framework/tools/inline_scripts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/assets/test_support.hpp"
#include "framework/tools/csp_digest.hpp"

namespace {

using Scripts = std::vector<std::string>;

TEST(InlineScriptTexts, FindsWhatTheBrowserRunsInline) {
  struct Case {
    std::string html;
    Scripts scripts;
  };
  const std::vector<Case> cases{
      {"<p>x</p><script>a()</script>", {"a()"}},
      {"<script>a()</script><div><script type=\"module\">b()</script></div>", {"a()", "b()"}},
      {"<SCRIPT>c()</SCRIPT >", {"c()"}},
      {"<script src=\"x.js\"></script>", {}},
      {"<script defer SRC='x.js'></script><script src></script><script src=x.js/>", {}},
      {"<script data-src=\"x.js\">d()</script>", {"d()"}},
      {"<script data-x=\"a>b\" title='src'>e()</script>", {"e()"}},
      {"<script>var s = \"</scripts>\";</script>", {"var s = \"</scripts>\";"}},
      {"<script>\r\nf();\r\ng();\rh();\n</script>", {"\nf();\ng();\nh();\n"}},
      {"<!-- <script>old()</script> --><script>new()</script>", {"new()"}},
      {"<style>/* <script>no()</script> */</style><title><script>no()</script></title>", {}},
      {"<textarea><script>no()</script></textarea>", {}},
      {"<scripted>no()</scripted><noscript-x>no()</noscript-x>", {}},
      {"<div title=\"<script>no()</script>\"></div>", {}},
      {"<script>unterminated()", {"unterminated()"}},
      {"a < b <3 </p>", {}},
  };
  // Streaming the HTML into the failure message shows which case failed.
  for (const Case& c : cases) {
    EXPECT_EQ(fw::tools::inline_script_texts(c.html), c.scripts) << c.html;
  }
}

// The empty input is the one case checked against a fixed literal; the other texts are checked
// against the independent OpenSSL helper.
TEST(CspSha256Source, IsTheBase64DigestInQuotes) {
  EXPECT_EQ(fw::tools::csp_sha256_source(""),
            "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  for (const std::string& text :
       std::vector<std::string>{"alert('Hello, world.');", "\n  x();\n", std::string(1000, 'z')}) {
    const auto source = fw::tools::csp_sha256_source(text);
    ASSERT_TRUE(source.has_value());
    // 53 characters are the 8 of "'sha256-", 44 base64 characters for the 32-byte digest, and the
    // closing quote.
    EXPECT_EQ(source->size(), 53u);
    EXPECT_EQ(*source, fw_assets_test::sha256_source(text));
  }
}

}  // namespace
