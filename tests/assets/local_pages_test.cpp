/*
 * Exercises serve_local_page, which maps a request path to a file of an AssetProvider and attaches
 * a MIME type and Content-Security-Policy headers. FakeAssets is an in-memory provider whose
 * default bodies are their own paths, so a response shows which file was chosen, and it can also
 * hold per-path CSP hashes. policy() supplies a production and a dev directive list. csp_header
 * and csp_headers pull the policy values out of a response. The tests cover the fallback order,
 * MIME types, the hashes and variant in the policy, nonce placeholders and, finally, the embedded
 * fixture table with a real page.
 */
#include "framework/assets/local_pages.hpp"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "framework/assets/csp_nonce.hpp"
#include "framework/assets/embedded_assets.hpp"
#include "tests/assets/test_support.hpp"

namespace {

using fw::CspHash;
using fw_assets_test::as_text;

// Files by path; each page's body is its own path, so a response tells which file was served.
class FakeAssets : public fw::AssetProvider {
 public:
  // The vector is taken by value so each path string can be reused as its own body.
  explicit FakeAssets(std::vector<std::string> paths) {
    for (std::string& path : paths) files_[path] = path;
  }
  // Adds or overwrites a file with a chosen body. It returns *this so that calls can be chained.
  FakeAssets& with(std::string path, std::string body) {
    files_[std::move(path)] = std::move(body);
    return *this;
  }
  // Hashes accumulate per path, so one page can carry several.
  FakeAssets& with_hash(std::string path, CspHash hash) {
    hashes_[std::move(path)].push_back(std::move(hash));
    return *this;
  }

  // Returns nullopt for an unknown path, which is what drives serve_local_page through its
  // fallbacks.
  std::optional<std::vector<uint8_t>> get(std::string_view path) const override {
    const auto it = files_.find(std::string(path));
    if (it == files_.end()) return std::nullopt;
    return std::vector<uint8_t>(it->second.begin(), it->second.end());
  }
  // Returns nothing; the shown tests only look files up by path.
  std::vector<std::pair<std::string_view, std::basic_string_view<uint8_t>>> iter() const override {
    return {};
  }
  std::vector<CspHash> csp_hashes(std::string_view path) const override {
    const auto it = hashes_.find(std::string(path));
    // An unknown path yields no hashes rather than nullopt.
    return it == hashes_.end() ? std::vector<CspHash>{} : it->second;
  }

 private:
  std::map<std::string, std::string> files_;
  std::map<std::string, std::vector<CspHash>> hashes_;
};

// The dev list adds a connect-src that permits localhost on any port. style-src is marked exempt,
// although neither list here contains it.
fw::SecurityPolicy policy() {
  fw::SecurityPolicy security;
  security.csp = {{"default-src", "'self'"}, {"script-src", "'self'"}};
  security.dev_csp = {{"default-src", "'self'"},
                      {"script-src", "'self'"},
                      {"connect-src", "'self' http://localhost:*"}};
  security.csp_exempt_directives = {"style-src"};
  return security;
}

// Returns only the first Content-Security-Policy header. For pages that is the main policy; the
// frame-ancestors one follows it.
std::optional<std::string> csp_header(const fw::AssetResponse& response) {
  for (const auto& [name, value] : response.headers) {
    if (name == "Content-Security-Policy") return value;
  }
  return std::nullopt;
}

// Collects every Content-Security-Policy header in order, so the test can count them.
std::vector<std::string> csp_headers(const fw::AssetResponse& response) {
  std::vector<std::string> values;
  for (const auto& [name, value] : response.headers) {
    if (name == "Content-Security-Policy") values.push_back(value);
  }
  return values;
}

TEST(ServeLocalPage, FallsBackInOrder) {
  struct Case {
    std::vector<std::string> files;
    std::string request;
    std::string served;
  };
  // Each case lists the files present, the request and the path expected in the body. For /about
  // the order is /about, /about.html, /about/index.html, then /index.html. A missing file of any
  // type, such as /missing.js, falls back to /index.html. Lookups are case-sensitive, so
  // /INDEX.html also gets /index.html.
  const std::vector<Case> cases{
      {{"/index.html"}, "/", "/index.html"},
      {{"/about", "/about.html", "/about/index.html", "/index.html"}, "/about", "/about"},
      {{"/about.html", "/about/index.html", "/index.html"}, "/about", "/about.html"},
      {{"/about/index.html", "/index.html"}, "/about", "/about/index.html"},
      {{"/index.html"}, "/about", "/index.html"},
      {{"/index.html"}, "/missing.js", "/index.html"},
      {{"/index.html"}, "/INDEX.html", "/index.html"},
  };
  for (const Case& c : cases) {
    const auto response = fw::serve_local_page(FakeAssets(c.files), policy(), false, c.request);
    ASSERT_TRUE(response.has_value()) << c.request;
    EXPECT_EQ(as_text(response->body), c.served) << c.request;
  }
  // Without /index.html there is nothing to fall back to, so the result is nullopt even for "/".
  EXPECT_FALSE(fw::serve_local_page(FakeAssets({"/app.js"}), policy(), false, "/").has_value());
  EXPECT_FALSE(
      fw::serve_local_page(FakeAssets({"/about.html"}), policy(), false, "/other").has_value());
}

// Type and policy follow the file that is served, not the path that was asked for.
TEST(ServeLocalPage, TypeAndPolicyFollowTheServedFile) {
  struct Case {
    std::string request;
    std::string mime_type;
    bool has_policy;
  };
  // The uppercase files are present, so they are served as themselves rather than falling back.
  FakeAssets assets({"/index.html", "/a.js", "/a.css", "/a.svg", "/a.png", "/a.json", "/a.ico",
                     "/a.woff2", "/a.txt", "/A.JS", "/B.HTML", "/about.html"});
  // The MIME type is chosen from the served file's extension, case-sensitively. /A.JS, /B.HTML and
  // the unlisted .txt get application/octet-stream. /missing.js gets text/html because index.html
  // is what is served. Only text/html responses carry a policy.
  const std::vector<Case> cases{
      {"/index.html", "text/html", true},
      {"/", "text/html", true},
      {"/about", "text/html", true},
      {"/missing.js", "text/html", true},
      {"/a.js", "text/javascript", false},
      {"/a.css", "text/css", false},
      {"/a.svg", "image/svg+xml", false},
      {"/a.png", "image/png", false},
      {"/a.json", "application/json", false},
      {"/a.ico", "image/x-icon", false},
      {"/a.woff2", "font/woff2", false},
      {"/a.txt", "application/octet-stream", false},
      {"/A.JS", "application/octet-stream", false},
      {"/B.HTML", "application/octet-stream", false},
  };
  for (const Case& c : cases) {
    const auto response = fw::serve_local_page(assets, policy(), false, c.request);
    ASSERT_TRUE(response.has_value()) << c.request;
    EXPECT_EQ(response->mime_type, c.mime_type) << c.request;
    EXPECT_EQ(csp_header(*response).has_value(), c.has_policy) << c.request;
    // A page also carries a policy of its own that no other origin may frame it.
    const auto policies = csp_headers(*response);
    // HTML responses carry exactly two CSP headers and everything else carries none.
    EXPECT_EQ(policies.size(), c.has_policy ? 2u : 0u) << c.request;
    if (c.has_policy && policies.size() == 2) {
      EXPECT_EQ(policies[1], "frame-ancestors 'self'") << c.request;
    }
  }
}

TEST(ServeLocalPage, PolicyCarriesTheServedPagesHashesAndTheChosenVariant) {
  FakeAssets assets({"/index.html", "/about.html"});
  // Each page gets a different hash, so the header shows whose hashes were used.
  assets.with_hash("/about.html", {CspHash::Kind::Script, "'sha256-about'"})
      .with_hash("/index.html", {CspHash::Kind::Script, "'sha256-index'"});

  const auto about = fw::serve_local_page(assets, policy(), false, "/about");
  ASSERT_TRUE(about.has_value());
  // /about is served as /about.html, so its hash, not the index one, is appended to script-src.
  EXPECT_EQ(csp_header(*about), "default-src 'self'; script-src 'self' 'sha256-about'");

  // With the dev flag the dev_csp list is used. Its extra connect-src directive keeps its place
  // after script-src.
  const auto dev = fw::serve_local_page(assets, policy(), true, "/");
  ASSERT_TRUE(dev.has_value());
  EXPECT_EQ(csp_header(*dev),
            "default-src 'self'; script-src 'self' 'sha256-index'; connect-src 'self' "
            "http://localhost:*");
}

TEST(ServeLocalPage, EachNoncePlaceholderGetsAFreshNonceListedInPageOrder) {
  const std::string placeholder(fw::kCspNoncePlaceholder);
  // No default files; the page body is set explicitly so it can hold placeholders.
  FakeAssets assets({});
  assets.with("/index.html", "<script nonce=\"" + placeholder + "\">a()</script><script nonce=\"" +
                                 placeholder + "\">b()</script>");
  assets.with_hash("/index.html", {CspHash::Kind::Script, "'sha256-x'"});

  const auto first = fw::serve_local_page(assets, policy(), false, "/");
  const auto second = fw::serve_local_page(assets, policy(), false, "/");
  ASSERT_TRUE(first.has_value() && second.has_value());

  // \d+ requires each replaced nonce to be all digits, and the two groups capture them for the
  // header comparison.
  const std::regex page_pattern(
      R"re(<script nonce="(\d+)">a\(\)</script><script nonce="(\d+)">b\(\)</script>)re");
  std::smatch page;
  const std::string body = as_text(first->body);
  ASSERT_TRUE(std::regex_match(body, page, page_pattern)) << body;
  // Two placeholders on one page must get two different nonces.
  EXPECT_NE(page[1].str(), page[2].str());
  // The nonces go into script-src in page order, ahead of the page's stored hashes.
  EXPECT_EQ(csp_header(*first), "default-src 'self'; script-src 'self' 'nonce-" + page[1].str() +
                                    "' 'nonce-" + page[2].str() + "' 'sha256-x'");
  EXPECT_NE(as_text(second->body), body);  // a fresh pair on every serve
}

// Placeholder replacement applies only to HTML; a JavaScript body comes back byte for byte.
TEST(ServeLocalPage, NonHtmlFilesKeepTheirPlaceholders) {
  const std::string text = "var n = '" + std::string(fw::kCspNoncePlaceholder) + "';";
  FakeAssets assets({});
  assets.with("/a.js", text);
  const auto response = fw::serve_local_page(assets, policy(), false, "/a.js");
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(as_text(response->body), text);
}

// The whole road: the generated table, the page's own digest, the product's policy.
TEST(ServeLocalPage, ServesTheEmbeddedPageUnderItsDigest) {
  // kFixtureAssets is the embedded asset table declared in test_support.hpp.
  const fw::EmbeddedAssets assets(fw_test_fixture::kFixtureAssets);
  fw::SecurityPolicy security = policy();
  // This style-src passes through unchanged and is appended after script-src in the expected
  // header.
  security.csp = {
      {"default-src", "'self'"}, {"script-src", "'self'"}, {"style-src", "'self' 'unsafe-inline'"}};
  const auto response = fw::serve_local_page(assets, security, false, "/");
  ASSERT_TRUE(response.has_value());
  const std::string page = fw_assets_test::read_fixture("index.html");
  // The served body must equal the fixture file as read from the source tree.
  EXPECT_EQ(as_text(response->body), page);
  // 8 is the length of "<script>", so start points at the first character of the script body.
  const size_t start = page.find("<script>") + 8;
  const std::string script = page.substr(start, page.find("</script>", start) - start);
  // The expected hash is computed by OpenSSL from the extracted script, independently of the
  // embedded table.
  EXPECT_EQ(csp_header(*response), "default-src 'self'; script-src 'self' " +
                                       fw_assets_test::sha256_source(script) +
                                       "; style-src 'self' 'unsafe-inline'");
}

}  // namespace
