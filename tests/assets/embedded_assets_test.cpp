/*
 * EmbeddedAssets serves files from a table of path and brotli-stream pairs, plus CSP hashes that
 * apply to every page and hashes for particular HTML pages. get looks a path up exactly, decodes a
 * fresh copy on every call, and gives nothing when the path is absent or the stream does not
 * decode completely. iter lists the stored streams in table order. csp_hashes returns the global
 * hashes followed by the page's own. The fixture tests use the table built for the fixture files,
 * and HandMadeTable builds small tables directly.
 */
#include "framework/assets/embedded_assets.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "framework/assets/brotli_decode.hpp"
#include "tests/assets/test_support.hpp"

namespace {

using fw::CspHash;
using fw_assets_test::as_text;
using fw_assets_test::read_fixture;

// A function-local static builds the assets once for all tests in this file.
const fw::EmbeddedAssets& fixture() {
  static const fw::EmbeddedAssets assets(fw_test_fixture::kFixtureAssets);
  return assets;
}

TEST(EmbeddedAssets, GetReturnsEachFileAsWritten) {
  EXPECT_EQ(fixture().get("/index.html").transform(as_text), read_fixture("index.html"));
  EXPECT_EQ(fixture().get("/scripts/app.js").transform(as_text), read_fixture("scripts/app.js"));
}

TEST(EmbeddedAssets, GetMatchesPathsExactly) {
  // No normalisation takes place: case, a missing or doubled slash, "." segments, directories and
  // partial names all miss.
  for (const char* path : {"/INDEX.html", "/index.HTML", "index.html", "/", "", "/index.html/",
                           "//index.html", "/./index.html", "/scripts", "/app.js", "/index"}) {
    EXPECT_FALSE(fixture().get(path).has_value()) << path;
  }
}

TEST(EmbeddedAssets, IterListsEveryFileInTableOrderWithItsStoredStream) {
  const auto entries = fixture().iter();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, "/index.html");
  EXPECT_EQ(entries[1].first, "/scripts/app.js");
  for (const auto& [path, stored] : entries) {
    const std::string page = read_fixture(path.substr(1));
    // The entry must hold a compressed stream rather than the raw page. The 8 bytes of slack allow
    // for brotli's small growth on input that hardly compresses.
    EXPECT_LT(stored.size(), page.size() + 8) << path;
    EXPECT_EQ(fw::brotli_decompress(stored).transform(as_text), page) << path;
  }
}

TEST(EmbeddedAssets, CspHashesHoldOneScriptHashForThePageAndNothingForOthers) {
  const std::vector<CspHash> page_hashes = fixture().csp_hashes("/index.html");
  ASSERT_EQ(page_hashes.size(), 1u);
  EXPECT_EQ(page_hashes[0].kind, CspHash::Kind::Script);
  // The length is 53 because "'sha256-" is 8 characters, a base64 SHA-256 digest is 44 characters,
  // and the closing quote is 1.
  EXPECT_EQ(page_hashes[0].source.size(), 53u);

  // The fixture has no global hashes, so files without page hashes, including paths that miss,
  // give an empty list.
  EXPECT_TRUE(fixture().csp_hashes("/scripts/app.js").empty());
  EXPECT_TRUE(fixture().csp_hashes("/missing.html").empty());
  EXPECT_TRUE(fixture().csp_hashes("/INDEX.html").empty());
}

// The build hashes the page it embeds: the digest admits exactly the script the page serves.
TEST(EmbeddedAssets, ScriptHashIsTheDigestOfTheServedInlineScript) {
  const std::string page = as_text(*fixture().get("/index.html"));
  const std::string open_tag = "<script>";
  const size_t start = page.find(open_tag);
  ASSERT_NE(start, std::string::npos);
  const size_t end = page.find("</script>", start);
  // This is the text between the first <script> and the next </script>, which is exactly the text
  // the inline script's hash covers.
  const std::string script = page.substr(start + open_tag.size(), end - start - open_tag.size());

  const std::vector<CspHash> hashes = fixture().csp_hashes("/index.html");
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0].source, fw_assets_test::sha256_source(script));
}

class HandMadeTable : public ::testing::Test {
 protected:
  static constexpr std::array<fw::EmbeddedHash, 1> kGlobal{
      {{CspHash::Kind::Style, "'sha256-global'"}}};
  static constexpr std::array<fw::EmbeddedHash, 2> kPage{
      {{CspHash::Kind::Script, "'sha256-one'"}, {CspHash::Kind::Script, "'sha256-two'"}}};
  static constexpr std::array<fw::EmbeddedPageHashes, 1> kHtmlHashes{{{"/a.html", kPage}}};

  // The single file is stored in files_ and the table is built over that member, while the stream
  // bytes stay with the caller. Each call replaces files_.
  fw::EmbeddedAssets assets_over(std::string_view path, std::span<const uint8_t> stream) {
    files_ = {fw::EmbeddedFile{path, stream}};
    return fw::EmbeddedAssets(fw::EmbeddedAssetTable{files_, kGlobal, kHtmlHashes});
  }

  std::vector<fw::EmbeddedFile> files_;
};

// Global hashes come first, then the page's. A page without its own entry still gets the global
// ones.
TEST_F(HandMadeTable, CspHashesGiveTheGlobalHashesFirst) {
  const std::vector<uint8_t> stream = fw_assets_test::brotli_compress("x");
  const fw::EmbeddedAssets assets = assets_over("/a.html", stream);
  EXPECT_EQ(assets.csp_hashes("/a.html"),
            (std::vector<CspHash>{{CspHash::Kind::Style, "'sha256-global'"},
                                  {CspHash::Kind::Script, "'sha256-one'"},
                                  {CspHash::Kind::Script, "'sha256-two'"}}));
  EXPECT_EQ(assets.csp_hashes("/b.html"),
            (std::vector<CspHash>{{CspHash::Kind::Style, "'sha256-global'"}}));
}

// A stream that is empty, truncated, has a bad header, or has extra bytes after its end gives no
// asset at all rather than partial output. The same stream left intact decodes to the page.
TEST_F(HandMadeTable, CutOrCorruptStreamsGiveNoAsset) {
  const std::string page = read_fixture("index.html");
  const std::vector<uint8_t> good = fw_assets_test::brotli_compress(page);

  std::vector<uint8_t> bad_window = good;
  bad_window[0] = 0x11;  // a reserved window size: invalid by RFC 7932
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);

  const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases{
      {"empty", {}},
      {"last byte cut", {good.begin(), good.end() - 1}},
      {"cut in half", {good.begin(), good.begin() + good.size() / 2}},
      {"invalid header", bad_window},
      {"bytes after the stream", trailing},
  };
  for (const auto& [name, stream] : cases) {
    EXPECT_FALSE(assets_over("/a.html", stream).get("/a.html").has_value()) << name;
  }
  EXPECT_EQ(assets_over("/a.html", good).get("/a.html").transform(as_text), page);
}

// A stream that expands far beyond its stored size must grow the buffer, not stop at it.
TEST_F(HandMadeTable, GetGrowsTheBufferForHighlyCompressedStreams) {
  // The input is 3 MiB + 7 bytes, mostly 'a', with a changing letter every 4096 bytes. It
  // compresses to under 1% of its size, so an output buffer sized from the stored stream must grow
  // well past it.
  std::string big(3 * 1024 * 1024 + 7, 'a');
  for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + i % 26);
  const std::vector<uint8_t> stream = fw_assets_test::brotli_compress(big);
  ASSERT_LT(stream.size(), big.size() / 100);
  EXPECT_EQ(assets_over("/big.bin", stream).get("/big.bin").transform(as_text), big);
}

// get returns a vector the caller owns. Editing it does not change what the next get decodes.
TEST_F(HandMadeTable, EveryGetDecodesAnew) {
  const std::vector<uint8_t> stream = fw_assets_test::brotli_compress("same");
  const fw::EmbeddedAssets assets = assets_over("/a.txt", stream);
  std::optional<std::vector<uint8_t>> first = assets.get("/a.txt");
  ASSERT_TRUE(first.has_value());
  (*first)[0] = 'X';  // the caller owns its buffer
  EXPECT_EQ(assets.get("/a.txt").transform(as_text), "same");
}

}  // namespace
