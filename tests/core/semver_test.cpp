/*
 * Checks SemVer::parse, to_string and ordering against the Semantic Versioning rules. A version
 * has three numeric parts without leading zeros, each up to the largest 64-bit unsigned value, an
 * optional dot-separated pre-release after '-', and optional build metadata after '+'. Precedence
 * compares the numbers as numbers, puts a pre-release below its release, and ignores build
 * metadata.
 */
#include "framework/core/semver.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace fw {
namespace {

TEST(SemVer, ParsesEveryPartAndWritesItBack) {
  auto version = SemVer::parse("1.20.3-rc.1+build.7");
  ASSERT_TRUE(version) << version.error().message;
  EXPECT_EQ(version->major, 1u);
  EXPECT_EQ(version->minor, 20u);
  EXPECT_EQ(version->patch, 3u);
  EXPECT_EQ(version->pre_release, "rc.1");
  EXPECT_EQ(version->build, "build.7");
  EXPECT_EQ(version->to_string(), "1.20.3-rc.1+build.7");
  // This is the largest 64-bit unsigned value; the same text with its last digit one higher is
  // refused below.
  EXPECT_EQ(SemVer::parse("18446744073709551615.0.0")->major, 18446744073709551615u);
}

TEST(SemVer, RefusesWhatIsNotAVersion) {
  // Refused: missing or extra parts, leading zeros in numeric parts and in numeric pre-release
  // identifiers, empty identifiers ("a..b"), characters outside letters, digits and hyphens ("_"),
  // a prefix or leading space, and overflow.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "v1.2.3",
                           "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b", "1.2.3-a_b", "-1.2.3",
                           "1.2.x", "18446744073709551616.0.0", " 1.2.3"}) {
    EXPECT_FALSE(SemVer::parse(text)) << '"' << text << '"';
  }
  // Leading zeros are allowed in build metadata and in alphanumeric pre-release identifiers.
  for (const char* text : {"1.2.3+001", "1.2.3-0a", "1.2.3-0", "0.0.0"}) {
    EXPECT_TRUE(SemVer::parse(text)) << text;
  }
}

TEST(SemVer, OrdersByPrecedence) {
  // Each version has a lower precedence than the next.
  const std::vector<const char*> ascending = {
      "0.9.99",     "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
      "1.0.0",      "1.0.1",        "1.1.0",         "1.10.0",
      "2.0.0"};
  for (size_t i = 0; i + 1 < ascending.size(); ++i) {
    auto lower = *SemVer::parse(ascending[i]);
    auto higher = *SemVer::parse(ascending[i + 1]);
    EXPECT_LT(lower, higher) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(higher, lower) << ascending[i + 1] << " > " << ascending[i];
  }
  EXPECT_EQ(*SemVer::parse("1.0.0+a"), *SemVer::parse("1.0.0+b")) << "build metadata is ignored";
}

}  // namespace
}  // namespace fw
