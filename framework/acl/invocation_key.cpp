/*
 * Makes the per-run invocation key from kernel randomness and compares a received key against the
 * expected one.
 */
#include "framework/acl/invocation_key.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace fw::acl {

Result<std::string> make_invocation_key() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  // getrandom may fill fewer bytes than asked or be interrupted by a signal, so the loop resumes
  // at the filled offset until all 16 bytes are set. Any other error returns its strerror text.
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("cannot make the invocation key: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  constexpr char digits[] = "0123456789abcdef";
  std::string key;
  key.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    // High nibble first, so the byte 0xa7 becomes "a7".
    key.push_back(digits[byte >> 4]);
    key.push_back(digits[byte & 0x0f]);
  }
  return key;
}

bool invocation_key_matches(std::string_view expected, std::string_view received) {
  return !expected.empty() && received == expected;
}

}  // namespace fw::acl
