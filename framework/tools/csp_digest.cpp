/*
 * Hashes text with OpenSSL's one-shot SHA-256 and wraps the base64 digest in quotes; a failed
 * digest gives nullopt.
 */
#include "framework/tools/csp_digest.hpp"

#include <openssl/evp.h>

#include <array>

namespace fw::tools {

std::optional<std::string> csp_sha256_source(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int digest_length = 0;
  if (EVP_Digest(text.data(), text.size(), digest.data(), &digest_length, EVP_sha256(), nullptr) !=
      1) {
    return std::nullopt;
  }
  // Four characters per three digest bytes, rounded up, plus the NUL that EVP_EncodeBlock appends.
  std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> base64{};
  const int base64_length =
      EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(digest_length));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), base64_length) +
         "'";
}

}  // namespace fw::tools
