/*
 * Scans the page for each nonce placeholder and splices a fresh random decimal number into its
 * place, returning the numbers in page order.
 */
#include "framework/assets/csp_nonce.hpp"

#include <algorithm>
#include <random>
#include <string>

namespace fw {

std::vector<uint64_t> fill_nonce_placeholders(std::vector<uint8_t>& page) {
  std::vector<uint64_t> nonces;
  std::random_device random;
  auto at = page.begin();
  for (;;) {
    at = std::search(at, page.end(), kCspNoncePlaceholder.begin(), kCspNoncePlaceholder.end());
    if (at == page.end()) break;
    // Two draws make one 64-bit nonce: the first is shifted into the high 32 bits and the second
    // fills the low bits.
    const uint64_t nonce = (uint64_t{random()} << 32) | uint64_t{random()};
    nonces.push_back(nonce);
    const std::string text = std::to_string(nonce);
    at = page.erase(at, at + static_cast<std::ptrdiff_t>(kCspNoncePlaceholder.size()));
    // erase and insert return fresh iterators because both may invalidate the old one, and the
    // search resumes just past the inserted digits.
    at = page.insert(at, text.begin(), text.end()) + static_cast<std::ptrdiff_t>(text.size());
  }
  return nonces;
}

}  // namespace fw
