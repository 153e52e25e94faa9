/*
 * Builds minisign-format test material with libsodium. Each TestKeyPair holds a fresh Ed25519 key
 * pair and a random key id. It gives the public key in the form a configuration carries and
 * .minisig texts for given data. sign makes the data signature, then a global signature over that
 * signature plus the trusted comment. release_comment gives the trusted comment's layout.
 */
#pragma once
// A minisign key pair made for one test, and signatures made with it as the release command
// makes them.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmor::testing {

inline std::string base64(std::span<const uint8_t> bytes) {
  // ENCODED_LEN counts the trailing NUL that sodium_bin2base64 writes, so the string is one byte
  // too long until the resize.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

inline std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

class TestKeyPair {
 public:
  TestKeyPair() {
    // Aborts when libsodium cannot start, as no key could be made.
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(public_key_.data(), secret_key_.data());
    // The 8 random id bytes appear in both the public key and every signature line, tying them
    // together.
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  // What a configuration carries: base64 of the two-line public key file.
  std::string configured_public_key() const {
    // Public key line: "Ed", the key id, then the 32-byte key. That line is base64-encoded into
    // the file text, and the whole file is encoded again.
    std::vector<uint8_t> line = {'E', 'd'};
    line.insert(line.end(), key_id_.begin(), key_id_.end());
    line.insert(line.end(), public_key_.begin(), public_key_.end());
    std::string file = "untrusted comment: minisign public key\n" + base64(line) + "\n";
    return base64(bytes_of(file));
  }

  // The .minisig text of `data` with `trusted_comment`; `prehashed` picks "ED" over "Ed".
  std::string sign(std::span<const uint8_t> data, const std::string& trusted_comment,
                   bool prehashed = true) const {
    std::array<uint8_t, 64> signature{};
    if (prehashed) {
      std::array<uint8_t, 64> hash{};
      // A 64-byte generichash is BLAKE2b-512 of the data, and the prehashed form signs that hash
      // instead of the data.
      crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
      crypto_sign_detached(signature.data(), nullptr, hash.data(), hash.size(), secret_key_.data());
    } else {
      crypto_sign_detached(signature.data(), nullptr, data.data(), data.size(), secret_key_.data());
    }
    // The global signature covers the data signature followed by the trusted comment, so any
    // change to the comment breaks it.
    std::vector<uint8_t> global_message(signature.begin(), signature.end());
    global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
    std::array<uint8_t, 64> global{};
    crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(),
                         secret_key_.data());
    std::vector<uint8_t> line = {'E', static_cast<uint8_t>(prehashed ? 'D' : 'd')};
    line.insert(line.end(), key_id_.begin(), key_id_.end());
    line.insert(line.end(), signature.begin(), signature.end());
    // Four lines: untrusted comment, signature line, trusted comment, global signature.
    return "untrusted comment: signature from a test key\n" + base64(line) +
           "\ntrusted comment: " + trusted_comment + "\n" + base64(global) + "\n";
  }

  // The trusted comment the release command writes.
  static std::string release_comment(const std::string& file, const std::string& version) {
    return "timestamp:1765670400\tfile:" + file + "\tversion:" + version;
  }

 private:
  std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> public_key_{};
  std::array<uint8_t, crypto_sign_SECRETKEYBYTES> secret_key_{};
  std::array<uint8_t, 8> key_id_{};
};

}  // namespace velmor::testing
