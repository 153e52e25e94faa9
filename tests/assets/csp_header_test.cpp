/*
 * Tests build_csp_header, which joins the directives in the order given as "name value" pairs
 * separated by "; ". script-src gains 'self' if missing, then each nonce as 'nonce-<decimal>',
 * then the script hashes. style-src gains the style hashes. A directive named in the exempt list
 * is written out unchanged. product_csp and product_header describe the shipped policy and the
 * exact header expected from it. Both are rebuilt for the normal and the development connect
 * sources.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/assets/local_pages.hpp"

namespace {

using fw::CspHash;

// The shared connect-src sources. The dev variant below adds loopback hosts on any port.
const std::string kConnect =
    "'self' ipc: http://ipc.localhost https://velmor.app https://*.velmor.app";

fw::CspDirectives product_csp(std::string connect_src) {
  return {{"connect-src", std::move(connect_src)},
          {"default-src", "'self'"},
          {"img-src", "'self' data: blob:"},
          {"media-src", "'self' data: blob:"},
          {"script-src", "'self'"},
          {"style-src", "'self' 'unsafe-inline'"}};
}

// Writes the expected header by hand, in product_csp's directive order, so only script-src and
// style-src vary.
std::string product_header(const std::string& connect_src, const std::string& script_src,
                           const std::string& style_src) {
  return "connect-src " + connect_src +
         "; default-src 'self'; img-src 'self' data: blob:; media-src 'self' data: blob:; "
         "script-src " +
         script_src + "; style-src " + style_src;
}

TEST(BuildCspHeader, ProductPolicies) {
  const std::string dev_connect = kConnect + " http://localhost:* http://127.0.0.1:*";
  const CspHash script{CspHash::Kind::Script, "'sha256-c2NyaXB0'"};
  const CspHash style{CspHash::Kind::Style, "'sha256-c3R5bGU='"};
  struct Case {
    std::string name;
    std::vector<CspHash> hashes;
    std::vector<uint64_t> nonces;
    std::string script_src;
  };
  // A style hash alone leaves script-src at 'self', since style-src is exempt. The nonce case uses
  // the largest 64-bit value, which must print in full decimal. The last case checks the order:
  // nonces first (7 before 0, as given), then script hashes in input order, with the style hash
  // skipped.
  const std::vector<Case> cases{
      {"no hashes", {}, {}, "'self'"},
      {"script hash", {script}, {}, "'self' 'sha256-c2NyaXB0'"},
      {"style hash only", {style}, {}, "'self'"},
      {"nonce", {}, {18446744073709551615u}, "'self' 'nonce-18446744073709551615'"},
      {"nonces before hashes, each in order",
       {script, style, {CspHash::Kind::Script, "'sha256-second'"}},
       {7, 0},
       "'self' 'nonce-7' 'nonce-0' 'sha256-c2NyaXB0' 'sha256-second'"},
  };
  for (const Case& c : cases) {
    for (const auto& connect : {kConnect, dev_connect}) {
      // style-src is exempt: it goes out as written, whatever the page's style hashes.
      EXPECT_EQ(fw::build_csp_header(product_csp(connect), {"style-src"}, c.hashes, c.nonces),
                product_header(connect, c.script_src, "'self' 'unsafe-inline'"))
          << c.name;
    }
  }
}

TEST(BuildCspHeader, DirectiveRules) {
  const CspHash script{CspHash::Kind::Script, "'sha256-s'"};
  const CspHash style{CspHash::Kind::Style, "'sha256-t'"};
  struct Case {
    std::string name;
    fw::CspDirectives directives;
    std::vector<std::string> exempt;
    std::vector<CspHash> hashes;
    std::vector<uint64_t> nonces;
    std::string header;
  };
  // 'self' is searched for as a whole space-separated token, so "'self'x" does not count and
  // 'self' is appended. An empty value receives its additions with no leading space, and a
  // directive missing from the policy is never added. With no directives the header is empty.
  const std::vector<Case> cases{
      {"'self' is added when missing",
       {{"script-src", "https://cdn.example"}},
       {},
       {script},
       {},
       "script-src https://cdn.example 'self' 'sha256-s'"},
      {"'self' inside another source does not count",
       {{"script-src", "https://self.example 'self'x"}},
       {},
       {script},
       {},
       "script-src https://self.example 'self'x 'self' 'sha256-s'"},
      {"'self' anywhere in the list is kept once",
       {{"script-src", "https://cdn.example 'self'"}},
       {},
       {script},
       {},
       "script-src https://cdn.example 'self' 'sha256-s'"},
      {"an empty list gets no leading space",
       {{"script-src", ""}},
       {},
       {},
       {3},
       "script-src 'self' 'nonce-3'"},
      {"style hashes go to style-src when it is not exempt",
       {{"style-src", "'self'"}, {"script-src", "'self'"}},
       {},
       {style, script},
       {},
       "style-src 'self' 'sha256-t'; script-src 'self' 'sha256-s'"},
      {"an exempt script-src gets neither hashes nor nonces",
       {{"script-src", "'self' 'unsafe-inline'"}},
       {"script-src"},
       {script},
       {9},
       "script-src 'self' 'unsafe-inline'"},
      {"a directive the policy lacks is not made up",
       {{"default-src", "'self'"}},
       {},
       {script, style},
       {1},
       "default-src 'self'"},
      {"no directives", {}, {}, {script}, {}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fw::build_csp_header(c.directives, c.exempt, c.hashes, c.nonces), c.header) << c.name;
  }
}

}  // namespace
