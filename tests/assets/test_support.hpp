#pragma once
// Shared by the asset tests: the embedded fixture directory and independent digests.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/assets/embedded_assets.hpp"

namespace fw_test_fixture {
extern const fw::EmbeddedAssetTable kFixtureAssets;
}

namespace fw_assets_test {

// A file of tests/assets/fixture, read from the source tree.
std::string read_fixture(std::string_view relative_path);

// 'sha256-<base64>' computed directly with OpenSSL.
std::string sha256_source(std::string_view text);

std::string as_text(const std::vector<uint8_t>& bytes);

std::vector<uint8_t> brotli_compress(std::string_view text);

}  // namespace fw_assets_test
