// The security policy travels inside the served page: where it goes and how it is written.

#include "framework/qt/asset_scheme.hpp"

#include <gtest/gtest.h>

namespace fw::qt {
namespace {

// One case holds the page, the response headers and the page expected back; name becomes the
// test's suffix through the lambda at the instantiation.
struct PolicyCase {
  const char* name;
  std::string html;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string expected;
};

// The meta expected whenever kPolicy is the header set: the header name as http-equiv and the
// header value as content.
const std::string kMeta =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'self'\">";

class PolicyMetaTest : public ::testing::TestWithParam<PolicyCase> {};

// Per the cases, the meta goes right after an opening <head> tag in any case and with attributes,
// else after the doctype, else at the very start.
TEST_P(PolicyMetaTest, GoesBeforeAnyScript) {
  EXPECT_EQ(with_policy_meta(GetParam().html, GetParam().headers), GetParam().expected);
}

const std::vector<std::pair<std::string, std::string>> kPolicy = {
    {"Content-Security-Policy", "script-src 'self'"}};

// Header names match ignoring case and other headers are skipped; each policy gets its own meta
// unless nothing survives: frame-ancestors, report-uri and sandbox are dropped in any case, stray
// spaces and semicolons are trimmed, and double quotes, & and < are escaped while > is kept.
INSTANTIATE_TEST_SUITE_P(
    Pages, PolicyMetaTest,
    ::testing::Values(
        PolicyCase{"after_head", "<html><head><script>a()</script></head></html>", kPolicy,
                   "<html><head>" + kMeta + "<script>a()</script></head></html>"},
        PolicyCase{"head_with_attributes_any_case",
                   "<HTML><HEAD lang=\"pt\"><script>",
                   {{"content-security-policy", "script-src 'self'"}},
                   "<HTML><HEAD lang=\"pt\">" + kMeta + "<script>"},
        // <header> is not <head>: the policy must not land inside the body.
        PolicyCase{"header_element_is_not_head", "<!doctype html><header>x</header>", kPolicy,
                   "<!doctype html>" + kMeta + "<header>x</header>"},
        PolicyCase{"no_doctype_no_head", "<script>a()</script>", kPolicy,
                   kMeta + "<script>a()</script>"},
        PolicyCase{"one_meta_per_policy_quotes_escaped",
                   "<head>",
                   {{"Content-Security-Policy", "a \"b\" & <c>"},
                    {"X-Other", "ignored"},
                    {"Content-Security-Policy", "frame-ancestors 'self'"}},
                   "<head><meta http-equiv=\"Content-Security-Policy\" content=\"a &quot;b&quot; "
                   "&amp; &lt;c>\">"},
        // A <meta> cannot carry these; the engine would only warn about them on every page.
        PolicyCase{"directives_a_meta_cannot_carry_are_left_out",
                   "<head>",
                   {{"Content-Security-Policy",
                     "script-src 'self' ;  FRAME-ANCESTORS 'self';report-uri /r; sandbox; "}},
                   "<head>" + kMeta},
        PolicyCase{"no_policy_no_change", "<head><script>", {{"X-Other", "1"}}, "<head><script>"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fw::qt
