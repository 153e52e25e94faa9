#pragma once
// Minisign public keys and signatures: Ed25519 over the BLAKE2b-512 hash of the file ("ED") or,
// in the legacy form, over the file itself ("Ed"), plus a global signature over the signature
// and its trusted comment, so the comment cannot be swapped.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/core/result.hpp"

namespace fw::minisign {

struct PublicKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = true;
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<uint8_t, 64> global_signature{};
};

// A public key as a configuration carries it: base64 of the two-line public key file. The bare
// key line (base64 of the 42 key bytes) is taken too.
Result<PublicKey> parse_public_key(std::string_view configured);

// The four lines of a .minisig file: untrusted comment, signature, trusted comment, global
// signature.
Result<Signature> parse_signature(std::string_view text);

// Checks `data` and the trusted comment against `key`; both must hold.
Result<> verify(const PublicKey& key, const Signature& signature, std::span<const uint8_t> data);

// The value of `field` in a trusted comment of tab-separated "name:value" fields
// ("timestamp:1765670400\tfile:velmor_0.2.8_amd64.deb\tversion:0.2.8"); none when absent.
std::optional<std::string> trusted_comment_field(std::string_view comment, std::string_view field);

}  // namespace fw::minisign
