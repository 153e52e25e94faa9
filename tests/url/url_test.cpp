// URL parser: API, origin, the forms of IPv4/IPv6 hosts, and bad input
// (very long inputs, deep dot-segments, huge ports, invalid UTF-8).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "framework/url/url.hpp"

namespace {

using fw::url::HostType;
using fw::url::ParseError;
using fw::url::Url;

Url must(std::string_view in, const Url* base = nullptr) {
  auto u = Url::parse(in, base);
  EXPECT_TRUE(u) << in;
  return u ? *u : *Url::parse("invalid:");
}

TEST(Url, Accessors) {
  const Url u = must("HTTPS://user:pa%20ss@EXAMPLE.com:8443/a/./b/../c?x=1&y#frag");
  EXPECT_EQ(u.href(), "https://user:pa%20ss@example.com:8443/a/c?x=1&y#frag");
  EXPECT_EQ(u.protocol(), "https:");
  EXPECT_EQ(u.scheme(), "https");
  EXPECT_EQ(u.username(), "user");
  EXPECT_EQ(u.password(), "pa%20ss");
  EXPECT_EQ(u.host(), "example.com:8443");
  EXPECT_EQ(u.hostname(), "example.com");
  EXPECT_EQ(u.port(), "8443");
  EXPECT_EQ(u.port_number(), 8443);
  EXPECT_EQ(u.pathname(), "/a/c");
  EXPECT_EQ(u.search(), "?x=1&y");
  EXPECT_EQ(u.hash(), "#frag");
  EXPECT_EQ(u.query(), "x=1&y");
  EXPECT_EQ(u.fragment(), "frag");
  EXPECT_TRUE(u.is_special());
  EXPECT_TRUE(u.has_credentials());
  EXPECT_EQ(u.host_type(), HostType::kDomain);
  EXPECT_EQ(u.href_without_fragment(), "https://user:pa%20ss@example.com:8443/a/c?x=1&y");
}

TEST(Url, EmptyQueryAndFragmentAreNotNull) {
  const Url u = must("https://example.com/?#");
  EXPECT_EQ(u.search(), "");
  EXPECT_EQ(u.hash(), "");
  EXPECT_EQ(u.query(), "");
  EXPECT_EQ(u.fragment(), "");
  EXPECT_EQ(u.href(), "https://example.com/?#");
  const Url v = must("https://example.com");
  EXPECT_FALSE(v.query());
  EXPECT_FALSE(v.fragment());
  EXPECT_EQ(v.pathname(), "/");
}

TEST(Url, DefaultPortIsNoPort) {
  const Url u = must("https://velmor.app:443/x");
  EXPECT_EQ(u.port(), "");
  EXPECT_FALSE(u.port_number());
  EXPECT_EQ(u.href(), "https://velmor.app/x");
  EXPECT_EQ(must("http://a:80/").href(), "http://a/");
  EXPECT_EQ(must("ws://a:80/").href(), "ws://a/");
  EXPECT_EQ(must("ftp://a:21/").href(), "ftp://a/");
  EXPECT_EQ(must("foo://a:80/").port(), "80");
}

TEST(Url, Origin) {
  EXPECT_EQ(must("https://velmor.app/x").origin().ascii_serialization(), "https://velmor.app");
  EXPECT_EQ(must("http://localhost:1420/").origin().ascii_serialization(),
            "http://localhost:1420");
  EXPECT_EQ(must("https://[::1]:8080/").origin().ascii_serialization(), "https://[::1]:8080");
  EXPECT_EQ(must("file:///c:/x").origin().ascii_serialization(), "null");
  EXPECT_EQ(must("velmor://convite/abc").origin().ascii_serialization(), "null");
  EXPECT_EQ(must("about:blank").origin().ascii_serialization(), "null");
  EXPECT_EQ(must("blob:https://velmor.app/uuid").origin().ascii_serialization(),
            "https://velmor.app");
  EXPECT_TRUE(must("blob:ftp://x/y").origin().is_opaque());
  EXPECT_TRUE(must("https://a/").origin().same_origin(must("https://a:443/b").origin()));
  EXPECT_FALSE(must("https://a/").origin().same_origin(must("http://a/").origin()));
}

TEST(Url, Ipv4Forms) {
  EXPECT_EQ(must("http://127.0.0.1/").hostname(), "127.0.0.1");
  EXPECT_EQ(must("http://0x7f.1/").hostname(), "127.0.0.1");
  EXPECT_EQ(must("http://0300.0250.0.1/").hostname(), "192.168.0.1");
  EXPECT_EQ(must("http://3232235521/").hostname(), "192.168.0.1");
  EXPECT_EQ(must("http://0xC0A80001/").hostname(), "192.168.0.1");
  EXPECT_EQ(must("http://192.168.1/").hostname(), "192.168.0.1");
  EXPECT_EQ(must("http://4294967295/").hostname(), "255.255.255.255");
  EXPECT_EQ(must("http://1.2.3.4./").hostname(), "1.2.3.4");
  EXPECT_EQ(must("http://0x/").hostname(), "0.0.0.0");
  EXPECT_EQ(must("http://0x7f.1/").host_type(), HostType::kIpv4);
  EXPECT_FALSE(Url::parse("http://4294967296/"));
  EXPECT_FALSE(Url::parse("http://1.2.3.256/"));
  EXPECT_FALSE(Url::parse("http://1.2.3.4.5/"));
  EXPECT_FALSE(Url::parse("http://0x100000000/"));
  EXPECT_FALSE(Url::parse("http://09.1/"));
  EXPECT_FALSE(Url::parse("http://999999999999999999999999999/"));
  EXPECT_EQ(must("http://1.0x/").hostname(), "1.0.0.0");
  // Not a number at the end: a domain.
  EXPECT_EQ(must("http://1.2.3.x/").hostname(), "1.2.3.x");
  // Non-special URLs do not parse IPv4 (opaque host).
  EXPECT_EQ(must("foo://0x7f.1/").hostname(), "0x7f.1");
}

TEST(Url, Ipv6) {
  EXPECT_EQ(must("http://[::1]/").hostname(), "[::1]");
  EXPECT_EQ(must("http://[0:0:0:0:0:0:0:1]/").hostname(), "[::1]");
  EXPECT_EQ(must("http://[1:0:0:2:0:0:0:3]/").hostname(), "[1:0:0:2::3]");
  EXPECT_EQ(must("http://[::ffff:1.2.3.4]/").hostname(), "[::ffff:102:304]");
  EXPECT_EQ(must("http://[ABCD::]/").hostname(), "[abcd::]");
  EXPECT_EQ(must("foo://[::1]/").host_type(), HostType::kIpv6);
  EXPECT_FALSE(Url::parse("http://[::1/"));
  EXPECT_FALSE(Url::parse("http://[1:2:3:4:5:6:7:8:9]/"));
  EXPECT_FALSE(Url::parse("http://[::1::2]/"));
  EXPECT_FALSE(Url::parse("http://[::1.2.3]/"));
  EXPECT_FALSE(Url::parse("http://[::1.2.3.04]/"));
  EXPECT_FALSE(Url::parse("http://[12345::]/"));
}

TEST(Url, IdnaAndOpaqueHosts) {
  EXPECT_EQ(must("https://caf\xC3\xA9.example/").hostname(), "xn--caf-dma.example");
  EXPECT_EQ(must("https://CAF%C3%89.example/").hostname(), "xn--caf-dma.example");
  EXPECT_EQ(must("https://\xE2\x98\x83.net/").hostname(), "xn--n3h.net");  // symbol (UTS #46 valid)
  EXPECT_EQ(must("https://fa\xC3\x9F.de/").hostname(), "xn--fa-hia.de");  // non-transitional
  // CheckHyphens is off in the standard (libidn2 alone would refuse these).
  EXPECT_EQ(must("https://ab--c.caf\xC3\xA9/").hostname(), "ab--c.xn--caf-dma");
  EXPECT_EQ(must("https://\xC3\xA9-.com/").hostname(), "xn----9fa.com");
  EXPECT_EQ(must("https://-\xC3\xA9-.com/").hostname(), "xn-----bja.com");
  EXPECT_EQ(must("https://\xC3\xA9--\xC3\xA9.com/").hostname(), "xn-----9iac.com");
  EXPECT_EQ(must("https://\xE2\x85\xA7-.com/").hostname(), "viii-.com");  // U+2167 maps to "viii"
  EXPECT_FALSE(Url::parse("https://xn--\xC3\xA9-.com/"));
  // CheckJoiners and CheckBidi stay on.
  EXPECT_FALSE(Url::parse("https://a\xE2\x80\x8C" "b.com/"));          // ZWNJ not after a virama
  EXPECT_FALSE(Url::parse("https://1\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D.com/"));  // digit + Hebrew
  EXPECT_FALSE(Url::parse("https://a\xEF\xBF\xBD.b/"));  // U+FFFD
  EXPECT_FALSE(Url::parse("https://%FF.b/"));             // not UTF-8
  EXPECT_FALSE(Url::parse("https://a b/"));
  EXPECT_FALSE(Url::parse("https://a%25b/"));
  EXPECT_EQ(must("foo://EXAMPLE.com/").hostname(), "EXAMPLE.com");
  EXPECT_EQ(must("foo://ex%41mple/").hostname(), "ex%41mple");
  EXPECT_FALSE(Url::parse("foo://a<b/"));
}

TEST(Url, RelativeResolution) {
  const Url base = must("https://velmor.app/a/b/c?q#f");
  EXPECT_EQ(must("../d", &base).href(), "https://velmor.app/a/d");
  EXPECT_EQ(must("?x", &base).href(), "https://velmor.app/a/b/c?x");
  EXPECT_EQ(must("#y", &base).href(), "https://velmor.app/a/b/c?q#y");
  EXPECT_EQ(must("//other.app/p", &base).href(), "https://other.app/p");
  EXPECT_EQ(must("/root", &base).href(), "https://velmor.app/root");
  EXPECT_EQ(must("", &base).href(), "https://velmor.app/a/b/c?q");
  auto err = Url::parse("relative/path");
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().code, fw::ErrorCode::InvalidArgument);
  EXPECT_EQ(err.error().message, to_string(ParseError::kMissingScheme));
  EXPECT_FALSE(Url::parse("x", "not a base"));
  EXPECT_EQ(Url::parse("x", "https://a/b/")->href(), "https://a/b/x");
}

TEST(Url, SchemesOfThePolicy) {
  // The parser reports the scheme in lower case.
  EXPECT_EQ(must("HTTPS://VELMOR.APP").href(), "https://velmor.app/");
  EXPECT_EQ(must("mailto:someone@example.com").scheme(), "mailto");
  EXPECT_TRUE(must("mailto:someone@example.com").has_opaque_path());
  // Deep links: host and percent-encoded path of a deep link.
  const Url link = must("velmor://convite/abc%20123/");
  EXPECT_EQ(link.hostname(), "convite");
  EXPECT_EQ(link.pathname(), "/abc%20123/");
  const Url auth = must("velmor://auth/google?code=x%2Fy&state=1");
  EXPECT_EQ(auth.query(), "code=x%2Fy&state=1");
}

// ---- bad input ---------------------------------------------------------------------------

template <class F>
double seconds(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST(UrlBadInput, VeryLongInputs) {
  std::string path = "https://velmor.app/";
  path.append(4 << 20, 'a');
  double t = seconds([&] {
    auto u = Url::parse(path);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->pathname().size(), (4u << 20) + 1);
  });
  EXPECT_LT(t, 10.0);
  std::string host = "https://";
  for (int i = 0; i < 200000; ++i) host += "a.";
  t = seconds([&] { EXPECT_TRUE(Url::parse(host)); });
  EXPECT_LT(t, 10.0);
  std::string too_long(Url::kMaxInputLength + 1, 'a');
  auto r = Url::parse(too_long);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, to_string(ParseError::kInputTooLong));
  std::string ats = "https://";
  for (int i = 0; i < 20000; ++i) ats += "u@";
  ats += "host/";
  t = seconds([&] {
    auto u = Url::parse(ats);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->hostname(), "host");
  });
  EXPECT_LT(t, 10.0);
}

TEST(UrlBadInput, DeepDotSegments) {
  std::string in = "https://velmor.app/";
  for (int i = 0; i < 200000; ++i) in += "../";
  in += "x";
  double t = seconds([&] { EXPECT_EQ(must(in).href(), "https://velmor.app/x"); });
  EXPECT_LT(t, 10.0);
  std::string deep = "https://velmor.app/";
  for (int i = 0; i < 100000; ++i) deep += "a/";
  for (int i = 0; i < 100000; ++i) deep += "%2e%2E/";
  t = seconds([&] { EXPECT_EQ(must(deep).pathname(), "/"); });
  EXPECT_LT(t, 10.0);
}

TEST(UrlBadInput, HugePorts) {
  EXPECT_EQ(must("http://a:65535/").port(), "65535");
  EXPECT_EQ(must("http://a:0000000000000000000080/").port(), "");
  EXPECT_EQ(must("http://a:000000000000000000008080/").port(), "8080");
  for (const char* bad : {"http://a:65536/", "http://a:99999999999999999999999999/",
                          "http://a:1e3/", "http://a:-1/", "http://a: 80/"}) {
    auto r = Url::parse(bad);
    ASSERT_FALSE(r) << bad;
  }
  EXPECT_EQ(Url::parse("http://a:65536/").error().message, to_string(ParseError::kInvalidPort));
  std::string longport = "http://a:";
  longport.append(1 << 20, '9');
  EXPECT_FALSE(Url::parse(longport));
}

TEST(UrlBadInput, InvalidUtf8) {
  // Bad sequences read as U+FFFD, then percent-encoded like any code point.
  EXPECT_EQ(must("https://a/\xFF\xFE").pathname(), "/%EF%BF%BD%EF%BF%BD");
  EXPECT_EQ(must("https://a/?\xC3").search(), "?%EF%BF%BD");
  EXPECT_EQ(must("https://a/#\xE2\x82").hash(), "#%EF%BF%BD");
  EXPECT_EQ(must("https://a/\xED\xA0\x80").pathname(), "/%EF%BF%BD%EF%BF%BD%EF%BF%BD");
  EXPECT_EQ(must("foo:\xC0\xAF").pathname(), "%EF%BF%BD%EF%BF%BD");
  EXPECT_FALSE(Url::parse("https://a\xFF/"));
  EXPECT_FALSE(Url::parse(std::string_view("https://a\0b/", 12)));
  const std::string nul("https://a/\0x", 12);
  EXPECT_EQ(must(nul).pathname(), "/%00x");
}

TEST(UrlBadInput, RoundTrip) {
  const char* inputs[] = {
      "web+demo:/.//not-a-host/",
      "non-special:/.//p",
      "http://a/b/../../..//c",
      "file:///C|/x/../y",
      "file://localhost//a",
      "foo:////x",
      "a:\t foo.com",
      "sc://\xC3\xB1/x",
      "https://x/%zz%",
      "https://[::ffff:0:0]:0/?#",
      "javascript:alert(1)//   ",
  };
  for (const char* in : inputs) {
    auto u = Url::parse(in);
    ASSERT_TRUE(u) << in;
    auto again = Url::parse(u->href());
    ASSERT_TRUE(again) << in;
    EXPECT_EQ(again->href(), u->href()) << in;
  }
}

}  // namespace
