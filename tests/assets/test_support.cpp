/*
 * Helpers for the asset tests. read_fixture reads a fixture file from the source tree,
 * sha256_source computes a CSP hash source with OpenSSL as an independent check, as_text views
 * response bytes as a string, and brotli_compress produces compressed input.
 */
#include "tests/assets/test_support.hpp"

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fw_assets_test {

std::string read_fixture(std::string_view relative_path) {
  // Binary mode keeps CR bytes, so the text matches exactly what was embedded and hashed.
  std::ifstream in(std::string(FW_ASSETS_FIXTURE_DIR) + "/" + std::string(relative_path),
                   std::ios::binary);
  // Throwing makes a missing fixture fail the test loudly instead of comparing against an empty
  // string.
  if (!in) throw std::runtime_error("missing fixture file");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string sha256_source(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  // 32 digest bytes encode to 44 base64 characters, and EVP_EncodeBlock also writes a terminating
  // NUL, hence 45.
  unsigned char base64[45];
  // The returned length is used rather than strlen, and it excludes the NUL.
  const int length = EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), length) + "'";
}

std::string as_text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> brotli_compress(std::string_view text) {
  // This is an upper bound for the output. On success BrotliEncoderCompress overwrites size with
  // the actual length, which the resize below then keeps.
  size_t size = BrotliEncoderMaxCompressedSize(text.size());
  std::vector<uint8_t> out(size);
  // A middle quality: the tests need valid streams, not the smallest ones.
  if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_DEFAULT_MODE, text.size(),
                             reinterpret_cast<const uint8_t*>(text.data()), &size, out.data())) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

}  // namespace fw_assets_test
